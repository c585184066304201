/*
 * Checks what the platform layer reads out of a Wine prefix: expanded variables, the user name,
 * the Windows version and the account behind a SID. The calls under test take no prefix, so a test
 * first puts one in place, be it hive text written by hand, a missing folder or a prefix made by
 * Wine, and then compares the answers. The current prefix is shared by the whole process, so the
 * tests that set it themselves point it back to the default folder at their end.
 */
#include "platform/windows_environment.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>

#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"
#include "support/wine_prefix_fixture.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Builds one ProfileList section. The image path goes in raw, so the caller supplies its type and
// quotes, as in dword:00000001. Backslashes are escaped for C++ and again for the hive, so four in
// the source stand for one in the key, and the closing blank line parts the section from the next.
std::string ProfileKey(const std::string& sid, const std::string& imagePath) {
    return "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList\\\\" + sid +
           "] 1797302064\n\"Flags\"=dword:00000000\n\"ProfileImagePath\"=" + imagePath + "\n\n";
}

// PATH, Shared and TEMP stand in both hives: for Shared and TEMP the user's value replaces the
// system's, while the two PATH values are joined with a semicolon, system part first.
TEST(WindowsEnvironmentTest, ExpandsFromBothHivesAsWineBuildsTheEnvironment) {
    const std::string user = GetUserName();
    ASSERT_FALSE(user.empty());
    std::string upperUser = user;  // the profile is found without regard to case
    for (char& c : upperUser)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const testsupport::HandMadePrefix prefix;
    // Nested comes before Inner, which it refers to, so expansion must not depend on the order of
    // the lines. The first profile belongs to another account and must be passed over for the one
    // whose folder is the login name.
    prefix.WriteHive(testsupport::Hive::Machine,
                     "[System\\\\CurrentControlSet\\\\Control\\\\Session Manager\\\\Environment] 1797302061\n"
                     "\"Nested\"=str(2):\"[%Inner%]\"\n"
                     "\"Inner\"=\"in\"\n"
                     "\"OS\"=\"Windows_NT\"\n"
                     "\"PATH\"=str(2):\"%SystemRoot%\\\\system32\"\n"
                     "\"Shared\"=\"system\"\n"
                     "\"TEMP\"=str(2):\"%SystemRoot%\\\\temp\"\n\n" +
                         ProfileKey("S-1-5-18", "str(2):\"%SystemRoot%\\\\system32\\\\config\\\\systemprofile\"") +
                         ProfileKey("S-1-5-21-0-0-0-1000", "str(2):\"D:\\\\Homes\\\\" + upperUser + "\""));
    prefix.WriteHive(testsupport::Hive::User,
                     "[Environment] 1797302059\n"
                     "\"Late\"=str(2):\"%Shared%!\"\n"
                     "\"PATH\"=\"C:\\\\tools\"\n"
                     "\"Shared\"=\"user\"\n"
                     "\"TEMP\"=str(2):\"%USERPROFILE%\\\\Temp\"\n\n"
                     "[Volatile Environment] 1797302064\n"
                     "\"APPDATA\"=\"C:\\\\users\\\\someone\\\\AppData\\\\Roaming\"\n\n");

    const std::string profile = "D:\\Homes\\" + upperUser;
    // An undefined name stays as written, with both its percent signs. In a%UNDEFINED%OS% the
    // second sign is thereby used up and cannot open %OS%; in %%OS% the first two signs enclose an
    // empty name, which leaves OS% without an opening sign.
    const std::pair<std::string, std::string> cases[] = {
        {"%TEMP%", profile + "\\Temp"},
        {"%temp%\\QUORVX33", profile + "\\Temp\\QUORVX33"},
        {"%UserProfile%", profile},
        {"%Shared%", "user"},
        {"%Late%", "user!"},
        {"%PATH%", "C:\\windows\\system32;C:\\tools"},
        {"%Nested%", "[in]"},
        {"%APPDATA%", "C:\\users\\someone\\AppData\\Roaming"},
        {"%USERNAME%@%windir%|%SYSTEMROOT%", user + "@C:\\windows|C:\\windows"},
        {"%UNDEFINED%\\x", "%UNDEFINED%\\x"},
        {"a%UNDEFINED%OS%", "a%UNDEFINED%OS%"},
        {"%%OS%", "%%OS%"},
        {"100%", "100%"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ExpandEnvironmentStrings(text), expected);
    }
    // Case does not matter here either, but a missing variable gives nullopt, where expansion
    // would leave the text standing.
    EXPECT_EQ(GetEnvironmentVariable("shared"), "user");
    EXPECT_EQ(GetEnvironmentVariable("UNDEFINED"), std::nullopt);
}

TEST(WindowsEnvironmentTest, WithoutHivesOnlyTheBuiltInVariablesExist) {
    const testsupport::TemporaryFolder folder;
    SetCurrentPrefix(folder.Path() / "missing");
    EXPECT_EQ(ExpandEnvironmentStrings("%USERPROFILE%|%TEMP%|%windir%"),
              "C:\\users\\" + GetUserName() + "|%TEMP%|C:\\windows");
    // A failed EXPECT does not leave the test, so this still runs and later tests do not inherit
    // the missing folder.
    SetCurrentPrefix(DefaultPrefixFolder());
}

TEST(WindowsEnvironmentTest, UserNameIsTheHostLogin) {
    const testsupport::CommandOutput login = testsupport::RunCommand({"id", "-un"});
    ASSERT_EQ(login.exitCode, 0);
    // The command ends its output with a newline, hence the one added to the name.
    EXPECT_EQ(GetUserName() + "\n", login.text);
}

TEST(WindowsEnvironmentTest, VersionIsTheNtVersionThePrefixStates) {
    const std::string key = "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion] 1797302061\n";
    struct Case {
        std::string system;
        uint32_t major, minor, build;
    };
    // The numeric values win over the version text: dword 0000000a gives 10 although
    // CurrentVersion says 6.3. Without them "5.1" is split into 5 and 1, and a missing build
    // number counts as 0. An empty version, or no key at all, gives 6.1.7601.
    const Case cases[] = {
        {key + "\"CurrentBuildNumber\"=\"19045\"\n\"CurrentMajorVersionNumber\"=dword:0000000a\n"
               "\"CurrentMinorVersionNumber\"=dword:00000000\n\"CurrentVersion\"=\"6.3\"\n\n",
         10, 0, 19045},
        {key + "\"CurrentBuildNumber\"=\"2600\"\n\"CurrentVersion\"=\"5.1\"\n\n", 5, 1, 2600},
        {key + "\"CurrentVersion\"=\"4.0\"\n\n", 4, 0, 0},
        {key + "\"CurrentVersion\"=\"\"\n\n", 6, 1, 7601},
        {"", 6, 1, 7601},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        // Built inside the loop, so a case does not see the hive of the one before.
        const testsupport::HandMadePrefix prefix("", c.system);
        const WindowsVersion version = GetVersion();
        EXPECT_EQ(version.PlatformId, VER_PLATFORM_WIN32_NT);
        EXPECT_EQ(version.Major, c.major);
        EXPECT_EQ(version.Minor, c.minor);
        EXPECT_EQ(version.Build, c.build);
    }
}

TEST(WindowsEnvironmentTest, AccountNameIsTheLastFolderOfTheProfile) {
    const testsupport::HandMadePrefix prefix(
        "", ProfileKey("S-1-5-21-1-2-3-1000", "\"C:\\\\users\\\\anna\"") +
                ProfileKey("S-1-5-21-1-2-3-1001", "str(2):\"%SystemDrive%\\\\Users\\\\Bob\\\\\"") +
                ProfileKey("S-1-5-21-1-2-3-1002", "dword:00000001"));
    struct Case {
        uint8_t authority;
        std::vector<uint32_t> subAuthorities;
        std::optional<std::string> expected;
    };
    // 1001 drops its trailing backslash before the last folder is taken. 1002 has a value that is
    // no string, and 1003 has no key. The last two miss because authority 1 makes a different SID
    // and because a SID lacking its final part must not match the longer keys.
    const Case cases[] = {
        {5, {21, 1, 2, 3, 1000}, "anna"},       {5, {21, 1, 2, 3, 1001}, "Bob"},
        {5, {21, 1, 2, 3, 1002}, std::nullopt}, {5, {21, 1, 2, 3, 1003}, std::nullopt},
        {1, {21, 1, 2, 3, 1000}, std::nullopt}, {5, {21, 1, 2, 3}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subAuthorities.back());
        EXPECT_EQ(LookupAccountSid(c.authority, c.subAuthorities), c.expected);
    }
}

// What Wine's own programs see in a prefix Wine made.
TEST(WindowsEnvironmentTest, AgreesWithWineInAPrefixWineMade) {
    if (!testsupport::WinePrefixFixture::WineAvailable())
        GTEST_SKIP() << "wine is not installed";
    testsupport::WinePrefixFixture wine;
    // The Wine server holds the registry in memory and saves it when it ends, so it is stopped
    // before the hives are read.
    wine.StopServer();
    SetCurrentPrefix(wine.Root());

    for (const char* text : {"%TEMP%", "%USERPROFILE%", "%APPDATA%", "%windir%", "%ComSpec%", "%USERNAME%"}) {
        SCOPED_TRACE(text);
        const testsupport::CommandOutput shown = wine.Wine({"cmd", "/c", "echo", text});
        // echo in cmd ends its line with CR and LF.
        EXPECT_EQ(ExpandEnvironmentStrings(text) + "\r\n", shown.text);
    }
    const WindowsVersion version = GetVersion();
    const testsupport::CommandOutput ver = wine.Wine({"cmd", "/c", "ver"});
    // ver prints the number within a longer text, so it is searched for, not compared.
    EXPECT_NE(ver.text.find(std::to_string(version.Major) + "." + std::to_string(version.Minor) + "." +
                            std::to_string(version.Build)),
              std::string::npos)
        << ver.text;
    EXPECT_EQ(LookupAccountSid(5, {21, 0, 0, 0, 1000}), GetUserName());
    wine.StopServer();
    SetCurrentPrefix(DefaultPrefixFolder());
}

}  // namespace
