/*
 * Checks how Windows version numbers turn into small codes and how user profiles are read out of
 * registry hives. A test first builds a HandMadePrefix, whose hive texts the calls under test then
 * read, so the prefix has to be declared before the list. The code given to TUserList picks the
 * registry layout: 5 takes profiles keyed by SID, 1 takes those keyed by user name. Item 0 is the
 * default entry, and Current refers to it when no listed profile matches the running user.
 */
#include "mailenv/user_profiles.h"
#include "mailenv/windows_version.h"
#include "platform/windows_environment.h"
#include "support/hand_made_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::HandMadePrefix;

TEST(WindowsVersion, CodesFollowPlatformAndVersion) {
    struct Case {
        uint32_t platformId, major, minor;
        std::string nineXText;
        int code;
    };
    // On platform 2, versions 4.0, 5.0, 5.1 and 5.2 give 3 to 6, and the other pairs give 5, be
    // they older (3.51) or newer (10.0). On platform 1, a text naming both Millennium and 98 gives
    // 2. Platforms 0 and 3 give 0 even for 5.1.
    const Case cases[] = {
        {2, 4, 0, "", 3},
        {2, 5, 0, "", 4},
        {2, 5, 1, "", 5},
        {2, 5, 2, "", 6},
        {2, 6, 1, "", 5},
        {2, 10, 0, "", 5},
        {2, 3, 51, "", 5},
        {2, 5, 3, "", 5},
        {1, 4, 10, "Windows 98", 1},
        {1, 4, 90, "Windows Millennium Edition", 2},
        {1, 4, 90, "millennium 98", 2},
        {1, 4, 0, "Windows 95", 0},
        {1, 4, 0, "", 0},
        {0, 5, 1, "98", 0},
        {3, 5, 1, "", 0},
    };
    for (const auto& c : cases) {
        platform::WindowsVersion version;
        version.PlatformId = c.platformId;
        version.Major = c.major;
        version.Minor = c.minor;
        const int code = mailenv::WinVersionCode(version, c.nineXText);
        EXPECT_EQ(code, c.code) << c.platformId << " " << c.major << "." << c.minor << " " << c.nineXText;
        // Code 0 counts as 9x too, so an unknown platform such as 3 lands on that side.
        EXPECT_EQ(mailenv::IsWin9xCode(code), code <= 2);
    }
}

TEST(WindowsVersion, ThePrefixStatesItsVersion) {
    HandMadePrefix prefix("", R"([Software\\Microsoft\\Windows NT\\CurrentVersion] 0
"CurrentVersion"="5.2"
"CurrentBuildNumber"="3790"
)");
    EXPECT_EQ(mailenv::GetWinVersion(), 6);
}

std::string SwapCase(std::string text) {
    for (auto& c : text) {
        // A byte above 127 may be a negative char, which islower and isupper must not be given;
        // hence the casts.
        if (std::islower(static_cast<unsigned char>(c)))
            c = static_cast<char>(std::toupper(c));
        else if (std::isupper(static_cast<unsigned char>(c)))
            c = static_cast<char>(std::tolower(c));
    }
    return text;
}

// Hive texts double the backslashes in key names, and the C++ literal doubles them again. The
// value line is pasted as it is, so callers escape it themselves; the blank line at the end lets
// sections be joined.
std::string ProfileSection(const std::string& sid, const std::string& pathValue) {
    return "[Software\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\ProfileList\\\\" + sid + "] 0\n" + pathValue +
           "\n\n";
}

TEST(UserProfiles, ListsNamedProfilesAndFindsTheRunningUserWhateverTheCase) {
    const std::string login = platform::GetUserName();
    ASSERT_FALSE(login.empty());
    // Storing the login with its case swapped shows that the match ignores case. A login without
    // letters is stored unchanged.
    const std::string storedName = SwapCase(login) == login ? login : SwapCase(login);
    // %HOMES% comes from the user hive and is expanded in the str(2) value. The last four sections
    // must not be listed; among them are one without a path, one with nine numbers after S-1-5-
    // and one with an x for a number.
    HandMadePrefix prefix(
        R"([Environment] 0
"HOMES"="C:\\users"
)",
        ProfileSection("S-1-5-21-1-2-3-1000", "\"ProfileImagePath\"=str(2):\"%HOMES%\\\\" + storedName + "\"") +
            ProfileSection("S-1-5-21-1-2-3-1001", "\"ProfileImagePath\"=\"C:\\\\users\\\\zed\"") +
            ProfileSection("S-1-5-21-1-2-3-999", "\"ProfileImagePath\"=\"C:\\\\users\\\\amy\"") +
            ProfileSection("S-1-5-18",
                           "\"ProfileImagePath\"=\"C:\\\\windows\\\\system32\\\\config\\\\systemprofile\"") +
            ProfileSection("S-1-5-21-1-2-3-1002", "\"Other\"=\"x\"") +
            ProfileSection("S-1-5-21-1-2-3-4-5-6-7-8", "\"ProfileImagePath\"=\"C:\\\\users\\\\many\"") +
            ProfileSection("S-1-5-21-1-x-3-1003", "\"ProfileImagePath\"=\"C:\\\\users\\\\bad\""));
    mailenv::TUserList users(5);
    struct Row {
        std::string account, key, path;
    };
    const std::vector<Row> expected = {
        {".default", ".default", ""},
        {storedName, "S-1-5-21-1-2-3-1000", "C:\\users\\" + storedName},
        {"zed", "S-1-5-21-1-2-3-1001", "C:\\users\\zed"},
        {"amy", "S-1-5-21-1-2-3-999", "C:\\users\\amy"},
    };
    ASSERT_EQ(users.Count(), static_cast<int>(expected.size()));
    for (int i = 0; i < users.Count(); ++i) {
        EXPECT_EQ(users.Items(i).AccountName, expected[i].account) << i;
        EXPECT_EQ(users.Items(i).KeyName, expected[i].key) << i;
        EXPECT_EQ(users.Items(i).ProfilePath, expected[i].path) << i;
    }
    // Comparing addresses shows that Current refers to the entry in the list and is no copy.
    EXPECT_EQ(&users.Current(), &users.Items(1));
    EXPECT_EQ(users.Current().AccountName, storedName);

    // Clear drops the default entry as well, so Current has nothing to refer to and throws until
    // Refresh reads the hives again.
    users.Clear();
    EXPECT_EQ(users.Count(), 0);
    EXPECT_THROW(users.Current(), std::out_of_range);
    users.Refresh();
    EXPECT_EQ(users.Count(), 4);
}

TEST(UserProfiles, WithoutAMatchingProfileTheDefaultEntryCarriesTheRunningUser) {
    HandMadePrefix prefix(
        "", ProfileSection("S-1-5-21-1-2-3-1001", "\"ProfileImagePath\"=\"C:\\\\users\\\\someone else\""));
    mailenv::TUserList users(5);
    ASSERT_EQ(users.Count(), 2);
    EXPECT_EQ(&users.Current(), &users.Items(0));
    // The name of entry 0 is replaced, its key is not: had a profile matched, the name would still
    // be .default.
    EXPECT_EQ(users.Current().AccountName, platform::GetUserName());
    EXPECT_EQ(users.Current().KeyName, ".default");
}

TEST(UserProfiles, NineXProfilesNeedThemSwitchedOn) {
    const std::string profiles = R"([Software\\Microsoft\\Windows\\CurrentVersion\\ProfileList\\Zoe] 0
"ProfileImagePath"="C:\\WINDOWS\\Profiles\\Zoe"

[Software\\Microsoft\\Windows\\CurrentVersion\\ProfileList\\bob] 0
"ProfileImagePath"="C:\\WINDOWS\\Profiles\\bob"

[Software\\Microsoft\\Windows\\CurrentVersion\\ProfileList\\Empty] 0

)";
    // ZOE has to find the key Zoe, so this match ignores case as well.
    const std::string currentUser = "[System\\\\CurrentControlSet\\\\control] 0\n\"Current User\"=\"ZOE\"\n\n";
    struct Case {
        std::string label, machine;
        std::vector<std::string> keys;
        int current;
        std::string currentName;
    };
    // Keys come back sorted without regard to case, bob before Zoe, though the hive has Zoe first;
    // Empty has no path and is left out. Switched off, the default entry takes the name ZOE just
    // as stored.
    const Case cases[] = {
        {"switched on",
         profiles + currentUser + "[Network\\\\Logon] 0\n\"UserProfiles\"=dword:00000001\n",
         {".default", "bob", "Zoe"},
         2,
         "Zoe"},
        {"switched off",
         profiles + currentUser + "[Network\\\\Logon] 0\n\"UserProfiles\"=dword:00000000\n",
         {".default"},
         0,
         "ZOE"},
        {"absent, no current user", profiles, {".default"}, 0, ".default"},
    };
    for (const auto& c : cases) {
        HandMadePrefix prefix("", c.machine);
        mailenv::TUserList users(1);
        ASSERT_EQ(users.Count(), static_cast<int>(c.keys.size())) << c.label;
        for (int i = 0; i < users.Count(); ++i) {
            EXPECT_EQ(users.Items(i).KeyName, c.keys[i]) << c.label;
            if (i > 0) {
                EXPECT_EQ(users.Items(i).AccountName, c.keys[i]) << c.label;
            }
        }
        EXPECT_EQ(&users.Current(), &users.Items(c.current)) << c.label;
        EXPECT_EQ(users.Current().AccountName, c.currentName) << c.label;
    }
}

TEST(UserProfiles, SidTextsThatNameNoAccount) {
    HandMadePrefix prefix("", ProfileSection("S-1-5-21-1-2-3-1000", "\"ProfileImagePath\"=\"C:\\\\users\\\\ann\""));
    // The text is taken apart, not looked up as it stands: authority 9 still finds ann, and
    // 4294968296 is 2^32 + 1000, which wraps to 1000 in 32 bits. An empty number, as in 21--2,
    // yields no account.
    const std::pair<std::string, std::string> cases[] = {
        {"S-1-5-21-1-2-3-1000", "ann"},
        {"S-1-9-21-1-2-3-1000", "ann"},
        {"S-1-5-21-1-2-3-4294968296", "ann"},
        {"S-1-5-21-1-2-3-1001", ""},
        {"S-1-5-18", ""},
        {"S-1-5-21-1-2-3", ""},
        {"S-1-5-21-1-2-3-4-5-6-7-8", ""},
        {"S-1-5-21--2-3-1000", ""},
        {"S-1-5-", ""},
        {"", ""},
    };
    for (const auto& [sid, account] : cases)
        EXPECT_EQ(mailenv::SidStringToAccountName(sid), account) << sid;
}

}  // namespace
