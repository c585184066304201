/*
 * Checks what is read from the registry about mail identities: their list, user names, store
 * folders and account keys, and also the shell folders and the address book file. Each test writes
 * a small user hive into a prefix made by hand and asks the functions about it. Missing keys and
 * values must give empty answers, while a value of the wrong type must throw.
 */
#include "mailenv/identities.h"
#include "platform/registry/registry.h"
#include "support/hand_made_prefix.h"

#include <gtest/gtest.h>

namespace {

using testsupport::HandMadePrefix;

// The identities differ on purpose. {B} stands before {A} to show the order of the listing,
// {Nameless} has no user name, {NoStore} lacks a store root, {TooLong} has one that expands to
// well over two hundred characters, and {Numeric} holds a number as its name.
const char kUserHive[] = R"([Environment] 0
"MAILROOT"="C:\\Mail"

[Identities] 0
"Default User ID"="{B}"

[Identities\\{B}] 0
"Username"="Second %MAILROOT%"

[Identities\\{B}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"=str(2):"%mailroot%\\Second"

[Identities\\{B}\\Software\\Microsoft\\Internet Account Manager\\Accounts] 0

[Identities\\{A}] 0
"Username"="Main Identity"

[Identities\\{A}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\Mail\\Main"

[Identities\\{NoStore}] 0
"Username"="Invisible"

[Identities\\{NoStore}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Other"="x"

[Identities\\{Nameless}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\Nameless"

[Identities\\{TooLong}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"=str(2):"%MAILROOT%\\0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"

[Identities\\{Numeric}] 0
"Username"=dword:00000001

[Identities\\{Numeric}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\N"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Personal"="%USERPROFILE%\\My Documents"
"Favorites"="C:\\users\\me\\Favorites"

[Software\\Microsoft\\WAB\\WAB4\\Wab File Name] 0
@=str(2):"%MAILROOT%\\me.wab"
)";

TEST(Identities, ListsOnlyIdentitiesWithAStoreRootInRegistryOrder) {
    HandMadePrefix prefix(kUserHive);
    // The old entry shows that the list is replaced and not added to.
    std::vector<std::string> list{"stale"};
    mailenv::GetIdentityList(list);
    EXPECT_EQ(list, (std::vector<std::string>{"{B}", "{A}", "{Nameless}", "{Numeric}"}));
}

TEST(Identities, AnswersFromTheIdentityKeys) {
    HandMadePrefix prefix(kUserHive);
    struct Case {
        std::string id, userName, storeRoot, accountsKey;
    };
    // Only {B} has an Accounts key of its own, and even an empty one wins over the shared key; the
    // others, {Absent} included, get the shared one. The REG_EXPAND_SZ store root
    // "%mailroot%\Second" becomes "C:\Mail\Second" although the variable is spelled in capitals,
    // while the REG_SZ user name keeps its %MAILROOT%. The overlong store root gives an empty
    // answer, which is also why {TooLong} is not listed.
    const Case cases[] = {
        {"{A}", "Main Identity", "C:\\Mail\\Main", "Software\\Microsoft\\Internet Account Manager\\Accounts"},
        {"{B}", "Second %MAILROOT%", "C:\\Mail\\Second",
         "Identities\\{B}\\Software\\Microsoft\\Internet Account Manager\\Accounts"},
        {"{NoStore}", "Invisible", "", "Software\\Microsoft\\Internet Account Manager\\Accounts"},
        {"{Nameless}", "", "C:\\Nameless", "Software\\Microsoft\\Internet Account Manager\\Accounts"},
        {"{TooLong}", "", "", "Software\\Microsoft\\Internet Account Manager\\Accounts"},
        {"{Absent}", "", "", "Software\\Microsoft\\Internet Account Manager\\Accounts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mailenv::GetIdentityUserName(c.id), c.userName) << c.id;
        EXPECT_EQ(mailenv::GetIdentityStoreRoot(c.id), c.storeRoot) << c.id;
        EXPECT_EQ(mailenv::GetAccountsKey(c.id), c.accountsKey) << c.id;
    }
}

TEST(Identities, AUserNameThatIsNoStringReachesTheCaller) {
    HandMadePrefix prefix(kUserHive);
    // The number in the name does not keep {Numeric} out of the identity list, so a caller that
    // goes through the list can meet this exception.
    EXPECT_THROW(mailenv::GetIdentityUserName("{Numeric}"), ERegistryError);
}

TEST(Identities, ShellFoldersAreNotExpandedTheAddressBookIs) {
    HandMadePrefix prefix(kUserHive);
    EXPECT_EQ(mailenv::GetMyDocumentsFolder(), "%USERPROFILE%\\My Documents");
    EXPECT_EQ(mailenv::GetFavoritesFolder(), "C:\\users\\me\\Favorites");
    EXPECT_EQ(mailenv::GetShellFolder("Cache"), "");
    EXPECT_EQ(mailenv::GetAddressBookFile(), "C:\\Mail\\me.wab");
}

TEST(Identities, MissingKeysGiveEmptyAnswers) {
    // The key exists here but its default value does not, which must give the same empty answer as
    // a missing key.
    HandMadePrefix prefix(R"([Software\\Microsoft\\WAB\\WAB4\\Wab File Name] 0
"Not the default"="C:\\x.wab"
)");
    std::vector<std::string> list{"stale"};
    mailenv::GetIdentityList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(mailenv::GetAddressBookFile(), "");
    EXPECT_EQ(mailenv::GetMyDocumentsFolder(), "");
}

}  // namespace
