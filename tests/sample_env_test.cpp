/*
 * Runs the tool that makes a sample environment and checks that the prefix it writes is what the
 * mail readers and exporters need. Most tests share one prefix, made once for the suite and
 * selected again before each test, so they have to leave its contents as they found them. They
 * look at identities, profile folders, file attributes and registry values through the program's
 * own code. The last test makes a separate prefix and lets Wine read it, which shows that the
 * registry files also hold for a reader other than this program.
 */
#include "mailenv/component_exporters.h"
#include "mailenv/dump_file.h"
#include "mailenv/identities.h"
#include "mailenv/user_profiles.h"
#include "mailenv/windows_version.h"
#include "platform/file_attributes.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/windows_environment.h"
#include "platform/wine_prefix.h"
#include "support/sample_environment.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

namespace {

namespace fs = std::filesystem;
using testsupport::CommandOutput;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TemporaryFolder;

const std::string kMainId = "{3F2A1C4E-5B6D-4E7F-8A9B-0C1D2E3F4A5B}";
const std::string kSecondId = "{7D8E9F0A-1B2C-4D3E-9F4A-5B6C7D8E9F0A}";
// Has a name in the registry but no store root, and so is missing from the list of identities.
const std::string kRetiredId = "{C0DE0000-0000-4000-8000-00000000DEAD}";
// Written as UTF-8 bytes, beyond ASCII on purpose: it has to survive the registry file, and Utf16
// below turns it into the form found in an export.
const std::string kSecondName =
    "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0";

using testsupport::MakeSampleEnvironment;
using testsupport::SampleEnvironmentTool;

// Making the environment means running an outside program, so it is done once for the suite and
// not for each test.
class SampleEnvironment : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<TemporaryFolder>();
        const CommandOutput made = MakeSampleEnvironment(Prefix());
        ASSERT_EQ(made.exitCode, 0) << SampleEnvironmentTool() << ": " << made.text;
    }
    // Lets the folder go when the suite ends instead of leaving it to the destruction of statics
    // at exit.
    static void TearDownTestSuite() { folder_.reset(); }
    // The current prefix is shared by the whole process, so each test sets it anew and does not
    // rely on what ran before.
    void SetUp() override { platform::SetCurrentPrefix(Prefix()); }

    static fs::path Prefix() { return folder_->Path() / "prefix"; }
    static std::string Profile() { return "C:\\users\\" + platform::GetUserName(); }

    static std::unique_ptr<TemporaryFolder> folder_;
};

std::unique_ptr<TemporaryFolder> SampleEnvironment::folder_;

TEST_F(SampleEnvironment, RefusesAFolderThatHoldsSomething) {
    TemporaryFolder scratch;
    fs::create_directory(scratch.Path() / "busy");
    std::ofstream(scratch.Path() / "busy" / "keep.txt") << "mine";
    std::ofstream(scratch.Path() / "plain file") << "mine";
    // Kept to show that a refusal leaves an existing prefix untouched; the suite's own prefix is
    // one of the targets below.
    const std::string userHive = ReadFile(Prefix() / "user.reg");
    // Three ways of being taken: a folder with a file in it, a plain file where the folder should
    // be, and a finished prefix.
    for (const auto& folder : {scratch.Path() / "busy", scratch.Path() / "plain file", Prefix()}) {
        const CommandOutput refused = MakeSampleEnvironment(folder);
        EXPECT_NE(refused.exitCode, 0) << folder;
        EXPECT_NE(refused.text.find("already holds something"), std::string::npos) << refused.text;
    }
    EXPECT_EQ(ReadFile(scratch.Path() / "busy" / "keep.txt"), "mine");
    EXPECT_EQ(ReadFile(scratch.Path() / "plain file"), "mine");
    EXPECT_EQ(ReadFile(Prefix() / "user.reg"), userHive);

    // A folder that exists but is empty is accepted. Run with no folder at all, the tool has to
    // fail.
    fs::create_directory(scratch.Path() / "empty");
    EXPECT_EQ(MakeSampleEnvironment(scratch.Path() / "empty").exitCode, 0);
    EXPECT_TRUE(fs::exists(scratch.Path() / "empty" / "system.reg"));
    EXPECT_NE(RunCommand({SampleEnvironmentTool()}).exitCode, 0);
}

TEST_F(SampleEnvironment, TwoIdentitiesWithStoresTheThirdStaysInvisible) {
    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    // The order counts, as vectors are compared: the main identity comes first.
    EXPECT_EQ(identities, (std::vector<std::string>{kMainId, kSecondId}));
    EXPECT_EQ(mailenv::GetIdentityUserName(kMainId), "Main Identity");
    EXPECT_EQ(mailenv::GetIdentityUserName(kSecondId), kSecondName);
    EXPECT_EQ(mailenv::GetIdentityUserName(kRetiredId), "Retired Identity");
    EXPECT_EQ(mailenv::GetIdentityStoreRoot(kRetiredId), "");
    // The two identities keep their accounts in different places, one inside its own branch and
    // one under the common Software key, so both cases are covered.
    EXPECT_EQ(mailenv::GetAccountsKey(kMainId),
              "Identities\\" + kMainId + "\\Software\\Microsoft\\Internet Account Manager\\Accounts");
    EXPECT_EQ(mailenv::GetAccountsKey(kSecondId), "Software\\Microsoft\\Internet Account Manager\\Accounts");

    for (const auto& id : identities) {
        const std::string storeRoot = mailenv::GetIdentityStoreRoot(id);
        EXPECT_EQ(storeRoot,
                  Profile() + "\\Local Settings\\Application Data\\Identities\\" + id + "\\Microsoft\\Outlook Express");
        std::set<std::string> names;
        // Stays 0 when there is no Inbox.dbx, so a missing file fails the size check below too.
        // The least size is 2 * 1024 * 1024 = 2097152 bytes.
        uint64_t inboxSize = 0;
        for (const auto& entry : platform::FindFiles(storeRoot, false)) {
            names.insert(entry.Name);
            if (entry.Name == "Inbox.dbx")
                inboxSize = entry.Size;
        }
        for (const char* name : {"Folders.dbx", "Inbox.dbx", "Sent Items.dbx", "Offline.dbx", "cleanup.log"})
            EXPECT_TRUE(names.count(name)) << id << " " << name;
        EXPECT_GE(inboxSize, 2u * 1024 * 1024) << id;
    }
}

TEST_F(SampleEnvironment, TheRunningUserOwnsTheProfileAndItsFolders) {
    EXPECT_EQ(mailenv::GetWinVersion(), 5);
    mailenv::TUserList users(mailenv::GetWinVersion());
    EXPECT_EQ(users.Current().KeyName, "S-1-5-21-0-0-0-1000");
    EXPECT_EQ(users.Current().AccountName, platform::GetUserName());
    EXPECT_EQ(users.Current().ProfilePath, Profile());
    EXPECT_EQ(platform::ExpandEnvVars("%TEMP%"), Profile() + "\\Temp");
    EXPECT_TRUE(platform::DirectoryExists(platform::ExpandEnvVars("%TMP%")));
    EXPECT_TRUE(platform::FileExists(mailenv::GetAddressBookFile()));

    const std::string documents = mailenv::GetMyDocumentsFolder();
    EXPECT_EQ(documents, Profile() + "\\Documents");
    struct Expected {
        std::string path;
        uint32_t attributes;
    };
    // Attributes are compared exactly, so one bit too many fails as well. The third name is split
    // into two literals because a hex escape takes in every hex digit after it: joined, the 1 of
    // "1.txt" would become part of the escape.
    const Expected entries[] = {
        {"read-only.txt", platform::FILE_ATTRIBUTE_ARCHIVE | platform::FILE_ATTRIBUTE_READONLY},
        {"hidden.txt", platform::FILE_ATTRIBUTE_ARCHIVE | platform::FILE_ATTRIBUTE_HIDDEN},
        {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE2\x84\x96"
         "1.txt",
         platform::FILE_ATTRIBUTE_ARCHIVE},
        {"Letters\\2004\\March\\letter to the bank.txt", platform::FILE_ATTRIBUTE_ARCHIVE},
        {"Empty Folder", platform::FILE_ATTRIBUTE_DIRECTORY},
    };
    for (const auto& entry : entries)
        EXPECT_EQ(platform::GetFileAttributes(platform::JoinPath(documents, entry.path)), entry.attributes)
            << entry.path;
    // The table above has shown that the folder exists, so an empty result here means that it
    // holds nothing, not that it is missing.
    EXPECT_TRUE(platform::FindFiles(platform::JoinPath(documents, "Empty Folder"), true).empty());

    const std::string favorites = mailenv::GetFavoritesFolder();
    for (const char* shortcut : {"Wine HQ.url", "Links\\Example.url", "News\\Daily\\Example News.url"})
        EXPECT_TRUE(platform::FileExists(platform::JoinPath(favorites, shortcut))) << shortcut;
}

TEST_F(SampleEnvironment, EveryRegistryComponentHasValuesOfEveryType) {
    using Exporter = std::string (*)(const std::string&, const std::string&);
    // All share one signature: each takes the file to dump into and the identity, and returns the
    // path of the key. They write to the same file in turn, so the lines are loaded after each
    // call, before the next one.
    const Exporter exporters[] = {mailenv::ExportMailKey,         mailenv::ExportMainKey,
                                  mailenv::ExportColumnsKey,      mailenv::ExportDontShowDialogsKey,
                                  mailenv::ExportMailNoteKey,     mailenv::ExportNewsKey,
                                  mailenv::ExportRulesKey,        mailenv::ExportSignaturesKey,
                                  mailenv::ExportBlockSendersKey, mailenv::ExportAccountsKey};
    for (const auto& id : {kMainId, kSecondId}) {
        // Collected over all ten keys of one identity: a single key need not hold every type, but
        // each must have at least one value.
        std::set<std::string> types;
        for (const auto exporter : exporters) {
            const std::string keyPath = exporter("C:\\windows\\temp\\part.dmp", id);
            const auto lines = mailenv::LoadLinesFromFile("C:\\windows\\temp\\part.dmp");
            ASSERT_TRUE(lines) << keyPath;
            int values = 0;
            for (const auto& line : *lines) {
                // Only lines starting with byte 6 describe a value; others are passed over.
                if (line.empty() || line.front() != '\x06')
                    continue;
                ++values;
                // The data starts after byte 3, and the type is the text up to the first comma:
                // data of "4,10" gives type "4". Types stay strings, so "11" and "1" are different
                // entries.
                const auto data = line.substr(line.find('\x03') + 1);
                types.insert(data.substr(0, data.find(',')));
            }
            EXPECT_GT(values, 0) << keyPath;
        }
        EXPECT_EQ(types, (std::set<std::string>{"0", "1", "11", "2", "3", "4", "7"})) << id;
    }
}

// UTF-16LE as reg export writes it, to find a name in its output.
std::string Utf16(const std::string& utf8) {
    std::string out;
    // Expects whole, valid UTF-8 sequences of one to three bytes, as the following bytes are read
    // without a check of the length. Each result fits one 16-bit unit, so no surrogate pairs are
    // made.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        char32_t code = byte;
        std::size_t length = 1;
        if (byte >= 0xE0) {
            code = byte & 0x0F;
            length = 3;
        } else if (byte >= 0xC0) {
            code = byte & 0x1F;
            length = 2;
        }
        // Every following byte adds six bits: C3 A9 starts with code 3, and 3 * 64 + 0x29 = 0xE9.
        // The low byte is written first, which gives E9 00.
        for (std::size_t k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += static_cast<char>(code & 0xFF);
        out += static_cast<char>(code >> 8);
        i += length;
    }
    return out;
}

TEST(SampleEnvironmentUnderWine, WineReadsTheIdentities) {
    if (!testsupport::WinePrefixFixture::WineAvailable())
        GTEST_SKIP() << "Wine is not installed";
    TemporaryFolder folder;
    const fs::path prefix = folder.Path() / "prefix";
    ASSERT_EQ(MakeSampleEnvironment(prefix).exitCode, 0);
    // HOME points into the temporary folder, so Wine leaves the real one alone. Debug output is
    // silenced, the empty override keeps the two libraries from loading and with them the offers
    // to install Mono and Gecko, and no display means no windows.
    const std::vector<std::pair<std::string, std::string>> environment = {{"WINEPREFIX", prefix.string()},
                                                                          {"HOME", folder.Path().string()},
                                                                          {"LANG", "C.UTF-8"},
                                                                          {"LC_ALL", "C.UTF-8"},
                                                                          {"WINEDEBUG", "-all"},
                                                                          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                                                                          {"DISPLAY", ""}};

    const CommandOutput query = RunCommand({"wine", "reg", "query", "HKCU\\Identities", "/s"}, environment);
    const fs::path exported = folder.Path() / "identities.reg";
    // Wine maps drive Z: to the root of the host's file system, so the export lands in the
    // temporary folder.
    const CommandOutput exportRun =
        RunCommand({"wine", "reg", "export", "HKCU\\Identities", "Z:" + exported.string(), "/y"}, environment);
    // Ends the server of this prefix and waits until it has gone. This comes before the checks,
    // since a failed assertion returns early and would leave it running in a folder about to be
    // removed.
    RunCommand({"wineserver", "-k"}, environment);
    RunCommand({"wineserver", "-w"}, environment);

    EXPECT_EQ(query.exitCode, 0) << query.text;
    for (const std::string& shown :
         {"HKEY_CURRENT_USER\\Identities\\" + kMainId, "HKEY_CURRENT_USER\\Identities\\" + kSecondId,
          std::string("Username    REG_SZ    Main Identity"),
          std::string("Store Root    REG_EXPAND_SZ    %USERPROFILE%\\Local Settings"),
          std::string("Value    REG_SZ    spam@example.net")})
        EXPECT_NE(query.text.find(shown), std::string::npos) << shown << "\n" << query.text;
    ASSERT_EQ(exportRun.exitCode, 0) << exportRun.text;
    // The file is searched as raw bytes, so the name is looked for in UTF-16 and whatever stands
    // at the start of the file does not matter.
    EXPECT_NE(ReadFile(exported).find(Utf16("\"Username\"=\"" + kSecondName + "\"")), std::string::npos);
}

}  // namespace
