/*
 * Checks restore::RestoreAll against a Wine prefix built by hand on disk: old data and staged
 * files are laid out, a tree of checked nodes and identity mappings is run, and the resulting
 * folders, registry keys, attributes and reports are compared. Items live in the fixture, nodes
 * hold pointers to them, and Run passes the nodes on while recording each progress call. Staged
 * files leave the staging folder when they are placed, so a second run has to stage them again.
 * The later tests cover what is left behind when the restore is killed, refused or told to keep
 * the old data, and how the next start settles it. Two plain tests check the mapping lookup and
 * the failure text without a prefix.
 */
#include "restore/restore_run.h"

#include "app/startup.h"
#include "catalog/backup_folder.h"
#include "mailenv/dump_file.h"
#include "platform/file_attributes.h"
#include "platform/hex_text.h"
#include "platform/registry/registry.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "restore/old_data_removal.h"
#include "restore/set_aside_journal.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;
using enum catalog::ComponentKind;
using restore::MappingLine;
using restore::RestoreNode;
using restore::RestoreRunResult;
using restore::TMyItem;
using testsupport::ReadFile;
using testsupport::ReadTree;
using testsupport::WriteFile;
using namespace platform::registry;

// The identity as it was when saved. It differs from both identities in kUserHive, so a test can
// tell whether a dump was moved to the target identity or written under the saved one.
const std::string kSavedId = "{5A7ED000-0000-0000-0000-000000000001}";
const std::string kMainId = "{7A26E700-0000-0000-0000-000000000001}";
const std::string kSecondId = "{7A26E700-0000-0000-0000-000000000002}";
// Programs named under this key start at logon. The dump tests use it as a key outside the branch
// of any component, and it must not come into being.
const std::string kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// The user hive the prefix starts with. Backslashes stay doubled inside the raw string because the
// hive text escapes them; the store of the first identity reads back as C:\Stores\Main. The paths
// here decide where the restore writes: Store Root for messages, the unnamed value of Wab File
// Name for the address book, and Favorites and Personal for the two folders. Only the first
// identity has an Accounts key of its own.
const char kUserHive[] = R"([Identities\\{7A26E700-0000-0000-0000-000000000001}] 0
"Username"="Main Identity"

[Identities\\{7A26E700-0000-0000-0000-000000000001}\\Software\\Microsoft\\Internet Account Manager\\Accounts] 0

[Identities\\{7A26E700-0000-0000-0000-000000000001}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\Stores\\Main"

[Identities\\{7A26E700-0000-0000-0000-000000000002}] 0
"Username"="Second"

[Identities\\{7A26E700-0000-0000-0000-000000000002}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\Stores\\Second"

[Software\\Microsoft\\WAB\\WAB4\\Wab File Name] 0
@="C:\\users\\me\\Address Book\\me.wab"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Favorites"="C:\\users\\me\\Favorites"
"Personal"="C:\\users\\me\\Documents"
)";

// Byte 5 opens a key line in a dump; the value lines after it belong to that key until the next
// key line.
std::string KeyLine(const std::string& path) {
    return "\x05" + path;
}
// Builds a text value line: byte 6, the name, byte 3, then "1," and the hex of the text together
// with its closing null. The literal is split after \x03 because a hex escape takes in as many hex
// digits as follow, so "\x031" would become one character.
std::string TextValue(const std::string& name, const std::string& text) {
    return "\x06" + name +
           "\x03"
           "1," +
           platform::HexText(text + '\0');
}

// Returns a marker instead of failing, so that a comparison shows whether the key or just the
// value is missing. Tests rely on the difference: "<no value>" also proves that the key itself is
// there. The false passed to OpenKey keeps the lookup from creating the key.
std::string ReadText(HKEY root, const std::string& key, const std::string& name) {
    TRegistry registry(KEY_READ);
    registry.RootKey = root;
    if (!registry.OpenKey(key, false))
        return "<no key>";
    if (!registry.ValueExists(name))
        return "<no value>";
    return registry.ReadString(name);
}

bool KeyExists(HKEY root, const std::string& key) {
    TRegistry registry(KEY_READ);
    registry.RootKey = root;
    return registry.KeyExists(key);
}

// Lists the direct entries only. The folder has to exist, since directory_iterator throws when it
// cannot open it.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A prefix with two present identities, My Documents, Favorites and an
// address book, and the staging folder C:\staging that the tests fill as an
// unpacked archive would be.
class RestoreRun : public ::testing::Test {
public:
    // The backup root outlives a single test, and one test points it into My Documents; resetting
    // it here gives each test the same start.
    void SetUp() override {
        fs::create_directories(Staging());
        catalog::SetBackupRoot("");
    }

    // Takes a path relative to drive C with forward slashes and gives the place on the host.
    // Host("") is drive C itself.
    fs::path Host(const std::string& relative) const { return prefix_.DriveC() / relative; }
    fs::path Documents() const { return Host("users/me/Documents"); }
    fs::path Staging() const { return Host("staging"); }

    // Adds one index line and returns a pointer that stays good for the whole test. The third
    // field depends on the component: an attribute number for the files and folders of My
    // Documents and Favorites, the saved identity for messages and dumps, and nothing for the
    // address book.
    const TMyItem* Item(const std::string& staged, const std::string& origin, const std::string& idOrAttr,
                        const std::string& userName = "") {
        return &items_.emplace_back(TMyItem{staged, origin, idOrAttr, "", userName});
    }
    // A staged file and its line.
    const TMyItem* File(const std::string& staged, const std::string& origin, const std::string& contents,
                        const std::string& idOrAttr = "32") {
        WriteFile(Staging() / staged, contents);
        return Item(staged, origin, idOrAttr);
    }
    // Stages a registry dump through its Windows path, so the prefix has to be in place first. The
    // origin stays empty because the key lines inside the dump say where the values go; the saved
    // identity is passed along so that it can be exchanged for the target identity.
    const TMyItem* Dump(const std::string& staged, const std::vector<std::string>& lines,
                        const std::string& savedId = kSavedId, const std::string& userName = "Main Identity") {
        EXPECT_TRUE(mailenv::SaveLinesToFile("C:\\staging\\" + staged, lines));
        return Item(staged, "", savedId, userName);
    }

    // A component node. An empty identity is used for the components that belong to the user as a
    // whole: My Documents, Favorites and the address book.
    static RestoreNode Leaf(catalog::ComponentKind kind, const std::string& identity, std::vector<const TMyItem*> items,
                            bool checked = true) {
        return RestoreNode{checked, kind, identity, "", std::move(items), {}};
    }
    // A node that carries no items of its own. When it is not checked, nothing below it is
    // restored, whatever the children say.
    static RestoreNode Group(std::vector<RestoreNode> children, bool checked = true) {
        return RestoreNode{checked, {}, "", "", {}, std::move(children)};
    }
    // Maps the identity saved under savedName to an identity present in the prefix. The lookup
    // goes by name, not by saved identity.
    static MappingLine Map(const std::string& savedName, const std::string& targetId, bool checked = true) {
        return MappingLine{checked, {savedName, "", targetId}};
    }

    RestoreRunResult Run(const std::vector<RestoreNode>& roots,
                         const std::vector<MappingLine>& mappings = {Map("Main Identity", kMainId)},
                         int stopAtCall = -1) {
        progress_.clear();
        return restore::RestoreAll(roots, mappings, "C:\\staging\\", [&](const std::string& caption, int percent) {
            progress_.emplace_back(caption, percent);
            return static_cast<int>(progress_.size()) != stopAtCall;
        });
    }

    // My Documents as it is before the restore.
    void MakeOldDocuments() {
        // Of these files only Letters\draft.txt and read-only.txt are also in SavedDocuments. The
        // others must be gone after a successful restore and still there after a failed one.
        WriteFile(Documents() / "Letters" / "draft.txt", "old draft");
        WriteFile(Documents() / "made after the backup.txt", "new since");
        WriteFile(Documents() / "Later" / "deep" / "x.txt", "later");
        WriteFile(Documents() / "read-only.txt", "old read-only");
        // A read-only file in the old folder must not stop the folder from being replaced. A
        // failing ASSERT_TRUE leaves only this helper; the calling test goes on.
        ASSERT_TRUE(platform::SetHostFileAttributes(Documents() / "read-only.txt", platform::FILE_ATTRIBUTE_READONLY));
    }

    // The saved My Documents: folders before their contents, as a backup lists them.
    RestoreNode SavedDocuments() {
        // A staged name of "#.doc" stands for a folder, which has no staged file, and an empty
        // origin is My Documents itself. The attributes are sums of the Windows bits: 18 is folder
        // 16 plus hidden 2, 33 is archive 32 plus read-only 1, 34 is archive plus hidden. The list
        // has six lines, which the progress check below counts on.
        return Leaf(MyDocuments, "",
                    {Item("#.doc", "", "16"), Item("#.doc", "Letters", "18"),
                     File("0.doc", "Letters\\draft.txt", "saved draft"),
                     File("1.doc", "read-only.txt", "saved read-only", "33"), Item("#.doc", "Empty", "16"),
                     File("2.doc", "hidden.txt", "saved hidden", "34")});
    }

    // Nothing lies beside the targets and no journal is left.
    void ExpectNothingSetAside() {
        // The names are compared as exact sets, so a folder left beside its target under a
        // temporary name shows up. The caller has to create Favorites, Address Book and both
        // stores beforehand, or the sets differ and a missing Stores folder throws.
        EXPECT_EQ(Names(Host("users/me")), (std::set<std::string>{"Address Book", "Documents", "Favorites"}));
        EXPECT_EQ(Names(Host("Stores")), (std::set<std::string>{"Main", "Second"}));
        EXPECT_FALSE(fs::exists(restore::SetAsideJournalFile()));
    }

    testsupport::HandMadePrefix prefix_{kUserHive};
    // A deque, because adding at its end leaves references to earlier elements valid. The nodes
    // keep raw pointers into it, which a growing vector would leave dangling.
    std::deque<TMyItem> items_;
    // Caption and percentage of each progress call since the last Run began, in order. Tests that
    // call RestoreAll directly do not fill it.
    std::vector<std::pair<std::string, int>> progress_;
};

TEST_F(RestoreRun, MyDocumentsBecomeExactlyTheSavedTree) {
    MakeOldDocuments();
    // These folders take no part in the restore; ExpectNothingSetAside expects to find them.
    fs::create_directories(Host("users/me/Favorites"));
    fs::create_directories(Host("users/me/Address Book"));
    fs::create_directories(Host("Stores/Main"));
    fs::create_directories(Host("Stores/Second"));

    const RestoreRunResult result = Run({Group({SavedDocuments()})});

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    // The comparison covers the whole tree, so it also proves that "made after the backup.txt" and
    // the Later folder are gone: the folder is replaced, not merged.
    EXPECT_EQ(ReadTree(Documents()), (std::map<std::string, std::string>{{"Empty", "<folder>"},
                                                                         {"Letters", "<folder>"},
                                                                         {"Letters/draft.txt", "saved draft"},
                                                                         {"hidden.txt", "saved hidden"},
                                                                         {"read-only.txt", "saved read-only"}}));
    // The hidden bit of the folder comes back along with the folder bit: 16 + 2.
    EXPECT_EQ(platform::GetHostFileAttributes(Documents() / "Letters"), 18u);
    EXPECT_EQ(platform::GetHostFileAttributes(Documents() / "read-only.txt"), 33u);
    EXPECT_EQ(platform::GetHostFileAttributes(Documents() / "hidden.txt"), 34u);
    const std::string status = " Restoring My Documents ";
    // Eight calls for six items: one at 0 as the component starts, six that rise in steps of 100 /
    // 5 = 20 from 0 to 100, and one at 100 as it ends. A component of n items thus makes n + 2
    // calls, and the cancelling cases further down count on that.
    EXPECT_EQ(progress_, (std::vector<std::pair<std::string, int>>{{status, 0},
                                                                   {status, 0},
                                                                   {status, 20},
                                                                   {status, 40},
                                                                   {status, 60},
                                                                   {status, 80},
                                                                   {status, 100},
                                                                   {status, 100}}));
    ExpectNothingSetAside();
}

TEST_F(RestoreRun, MessagesGoToTheMappedIdentitysStoreAndNowhereElse) {
    WriteFile(Host("Stores/Main/Inbox.dbx"), "old inbox");
    // Not among the saved messages, so it must disappear: a store is replaced as a whole, just as
    // My Documents is.
    WriteFile(Host("Stores/Main/Extra.dbx"), "made after the backup");
    WriteFile(Host("Stores/Second/Inbox.dbx"), "second's inbox");
    const TMyItem* inbox = File("0_0.dbx", "Inbox.dbx", "saved inbox", kSavedId);
    const TMyItem* folders = File("0_1.dbx", "Folders.dbx", "saved folders", kSavedId);
    // The index line of a message file holds the identity where a document has its attribute
    // number. The hidden bit can therefore only come from the staged file itself.
    ASSERT_TRUE(platform::SetHostFileAttributes(Staging() / "0_1.dbx", platform::FILE_ATTRIBUTE_HIDDEN));

    // Three lines compete for the name. The first has another name and is not checked, the second
    // matches in different case and wins, and the third matches too but comes later. Taking the
    // last match would send the messages to the second identity's store.
    const RestoreRunResult result =
        Run({Group({Group({Leaf(Messages, "main IDENTITY", {inbox, folders})})})},
            {Map("Second", kSecondId, false), Map("MAIN identity", kMainId), Map("Main Identity", kSecondId)});

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    EXPECT_EQ(ReadTree(Host("Stores/Main")),
              (std::map<std::string, std::string>{{"Folders.dbx", "saved folders"}, {"Inbox.dbx", "saved inbox"}}));
    EXPECT_EQ(platform::GetHostFileAttributes(Host("Stores/Main/Folders.dbx")),
              platform::FILE_ATTRIBUTE_ARCHIVE | platform::FILE_ATTRIBUTE_HIDDEN);
    // This file has the same name as a restored one, so a wrong target would overwrite it.
    EXPECT_EQ(ReadTree(Host("Stores/Second")), (std::map<std::string, std::string>{{"Inbox.dbx", "second's inbox"}}));
    EXPECT_EQ(progress_.front(), std::make_pair(std::string(" Restoring Email Messages "), 0));
}

TEST_F(RestoreRun, TheTreeDecidesWhatIsRestoredAndTheOutcome) {
    WriteFile(Host("Stores/Main/Inbox.dbx"), "old inbox");
    const TMyItem* inbox = File("0_0.dbx", "Inbox.dbx", "saved inbox", kSavedId);
    // Used only below a group that is not checked. That the Address Book folder never appears
    // shows that the group hid it.
    const TMyItem* addressBook = File("ab.wab", "C:\\elsewhere\\old.wab", "saved book", "");
    // Builds the node anew for each case, since a node holds its children by value.
    auto messages = [&](bool checked = true) { return Leaf(Messages, "Main Identity", {inbox}, checked); };
    auto identities = [&](bool checked, bool componentChecked = true) {
        return Group({Group({messages(componentChecked)})}, checked);
    };
    // The outcome tells whether a component was reached, not whether data was written: mrOk once
    // one was reached, even if it was skipped for lack of a mapping, mrNo if none was, and mrAbort
    // after a cancel. With one item there are three progress calls, so stopping at 1 comes before
    // the store is touched, while stopping at 3 comes after the new store is in place, where it
    // stays.
    const struct {
        const char* name;
        std::vector<RestoreNode> roots;
        std::vector<MappingLine> mappings;
        int stopAtCall;
        int outcome;
        bool messagesRestored;
    } cases[] = {
        {"everything restored", {identities(true)}, {Map("Main Identity", kMainId)}, -1, platform::mrOk, true},
        {"component not checked",
         {identities(true, false)},
         {Map("Main Identity", kMainId)},
         -1,
         platform::mrNo,
         false},
        {"a group not checked hides what is checked below",
         {identities(false), Group({Leaf(AddressBook, "", {addressBook})}, false)},
         {Map("Main Identity", kMainId)},
         -1,
         platform::mrNo,
         false},
        {"no mapping: skipped, yet reached", {identities(true)}, {Map("Other", kMainId)}, -1, platform::mrOk, false},
        {"the only mapping not checked",
         {identities(true)},
         {Map("Main Identity", kMainId, false)},
         -1,
         platform::mrOk,
         false},
        {"an identity left without components is no component",
         {Group({Leaf(Messages, "Main Identity", {})})},
         {Map("Main Identity", kMainId)},
         -1,
         platform::mrNo,
         false},
        {"cancelled as the component starts",
         {identities(true)},
         {Map("Main Identity", kMainId)},
         1,
         platform::mrAbort,
         false},
        {"cancelled as the component ends",
         {identities(true)},
         {Map("Main Identity", kMainId)},
         3,
         platform::mrAbort,
         true},
        {"nothing at all", {}, {}, -1, platform::mrNo, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one prefix. A case that restores changes the store and uses up the
        // staged file, so both are written again before each run.
        WriteFile(Host("Stores/Main/Inbox.dbx"), "old inbox");
        WriteFile(Staging() / "0_0.dbx", "saved inbox");
        const RestoreRunResult result = Run(c.roots, c.mappings, c.stopAtCall);
        EXPECT_EQ(result.Outcome, c.outcome);
        // A skipped or cancelled component is not a failed one, so no case here may report an
        // item.
        EXPECT_TRUE(result.FailedItems.empty());
        EXPECT_EQ(ReadFile(Host("Stores/Main/Inbox.dbx")), c.messagesRestored ? "saved inbox" : "old inbox");
        // Neither a store for the second identity nor anything set aside may remain, including
        // after the two cancels.
        EXPECT_EQ(Names(Host("Stores")), (std::set<std::string>{"Main"}));
        EXPECT_FALSE(fs::exists(Host("users/me/Address Book")));
    }
}

TEST(RestoreRunMappings, FindTargetTakesTheFirstCheckedLineOfTheNameInAnyCase) {
    // The first line has the right name but is not checked, so the search for "anna" has to pass
    // over it and stop at "{first}" without going on to "{second}".
    const std::vector<MappingLine> mappings = {{false, {"Anna", "", "{unchecked}"}},
                                               {true, {"Bob", "", "{bob}"}},
                                               {true, {"ANNA", "", "{first}"}},
                                               {true, {"anna", "", "{second}"}},
                                               {true, {"\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0", "", "{cyrillic}"}}};
    EXPECT_EQ(restore::FindTarget(mappings, "anna"), "{first}");
    // The two spellings differ only in the case of a letter outside ASCII, so a comparison that
    // folds ASCII letters alone would find nothing.
    EXPECT_EQ(restore::FindTarget(mappings, "\xD0\xB0\xD0\xBD\xD0\xBD\xD0\xB0"), "{cyrillic}");
    // The beginning of a name is no match. An empty result means that there is no target, and the
    // component is then skipped.
    EXPECT_EQ(restore::FindTarget(mappings, "Ann"), "");
    EXPECT_EQ(restore::FindTarget({}, "Anna"), "");
}

TEST_F(RestoreRun, SettingsChainRunsUntilItsFirstGapUnderTheTargetIdentity) {
    const std::string saved = "Identities\\" + kSavedId + "\\Software\\Microsoft\\Outlook Express\\5.0";
    const std::string target = "Identities\\" + kMainId + "\\Software\\Microsoft\\Outlook Express\\5.0";
    // Each dump writes its own staged name into "From", so the registry shows which file a key
    // came from. The second value has the saved identity in both its name and its text, to show
    // that both are rewritten.
    auto dump = [&](const std::string& staged, const std::string& subkey) {
        return Dump(staged, {"\x04HKEY_CURRENT_USER", KeyLine(saved + subkey), TextValue("From", staged),
                             TextValue("Path " + kSavedId, "C:\\" + kSavedId + "\\x")});
    };
    // Only 0.set is handed to the Settings node. The dumps 0.se0, 0.se1 and 0.se3 are merely
    // staged and have to be found by name: counting up from 0 finds 0 and 1, misses 2 and stops,
    // so 0.se3 is never read.
    const TMyItem* settings = dump("0.set", "\\Mail");
    dump("0.se0", "");
    dump("0.se1", "\\Columns");
    dump("0.se3", "\\MailNote");
    const TMyItem* rules = dump("0.rul", "\\Rules");

    const RestoreRunResult result = Run(
        {Group({Group({Leaf(MessageRules, "Main Identity", {rules}), Leaf(Settings, "Main Identity", {settings})})})});

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, target + "\\Mail", "From"), "0.set");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, target, "From"), "0.se0");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, target + "\\Columns", "From"), "0.se1");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, target + "\\Columns", "Path " + kMainId), "C:\\" + kMainId + "\\x");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, target + "\\Rules", "From"), "0.rul");
    // MailNote is written by 0.se3 alone, beyond the gap.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, target + "\\MailNote"));
    // Nothing may be left under the identity the dump names; its keys go to the target instead.
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Identities\\" + kSavedId));
    // Each component here has a single item and reports 0 only as it starts, so this filter gives
    // one caption per component, in the order of the tree.
    std::vector<std::string> statusLines;
    for (const auto& [caption, percent] : progress_)
        if (percent == 0)
            statusLines.push_back(caption);
    EXPECT_EQ(statusLines, (std::vector<std::string>{" Restoring Message Rules ", " Restoring Outlook Settings "}));
}

TEST_F(RestoreRun, DumpsWriteOnlyIntoTheBranchOfTheirComponent) {
    const std::string savedMail = "Identities\\" + kSavedId + "\\Software\\Microsoft\\Outlook Express\\5.0\\Mail";
    const std::string sharedAccounts = "Software\\Microsoft\\Internet Account Manager\\Accounts";
    // Only the first key lies in the saved identity's branch. The others are the autostart key, an
    // identity whose name merely begins with the saved one, the parent key, another identity, and
    // then the same kinds of path under the machine root. The name ending in X would pass a plain
    // comparison of beginnings, so the check has to end at a whole key name.
    const TMyItem* settings =
        Dump("0.set", {"\x04HKEY_CURRENT_USER", KeyLine(savedMail), TextValue("Kept", "yes"), KeyLine(kRun),
                       TextValue("Evil", "C:\\evil.exe"), KeyLine("Identities\\" + kSavedId + "X\\Software"),
                       TextValue("Evil", "prefix"), KeyLine("Identities"), TextValue("Evil", "parent"),
                       KeyLine("Identities\\" + kSecondId), TextValue("Evil", "other identity"),
                       "\x04HKEY_LOCAL_MACHINE", KeyLine(kRun), TextValue("Evil", "machine"),
                       KeyLine("Identities\\" + kSavedId + "\\Software"), TextValue("Evil", "machine identity")});
    // The accounts were saved from the key shared by the user, but this identity has an Accounts
    // key of its own, so they belong there, subkeys included. The key line with a leading
    // backslash must not reach the autostart key either.
    const TMyItem* accounts =
        Dump("0.acc", {"\x04HKEY_CURRENT_USER", KeyLine(sharedAccounts), TextValue("Default Mail Account", "00000001"),
                       KeyLine(sharedAccounts + "\\00000001"), TextValue("Account", "mail"), KeyLine("\\" + kRun),
                       TextValue("Evil", "under the base"), "\x04HKEY_LOCAL_MACHINE", KeyLine(kRun),
                       TextValue("Evil", "machine")});

    const RestoreRunResult result = Run(
        {Group({Group({Leaf(Accounts, "Main Identity", {accounts}), Leaf(Settings, "Main Identity", {settings})})})});

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    const std::string main = "Identities\\" + kMainId;
    const std::string ownAccounts = main + "\\Software\\Microsoft\\Internet Account Manager\\Accounts";
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, main + "\\Software\\Microsoft\\Outlook Express\\5.0\\Mail", "Kept"), "yes");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, ownAccounts, "Default Mail Account"), "00000001");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, ownAccounts + "\\00000001", "Account"), "mail");
    // The value that follows the key line with the leading backslash lands in the accounts key
    // itself, so it stays within the component's branch.
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, ownAccounts, "Evil"), "under the base");
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        EXPECT_FALSE(KeyExists(root, kRun));
        // Would exist if the saved identity had simply been replaced inside the longer name.
        EXPECT_FALSE(KeyExists(root, "Identities\\" + kMainId + "X"));
        EXPECT_FALSE(KeyExists(root, "Identities\\" + kSavedId));
    }
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, sharedAccounts));
    // These two keys are in the hive from the start, so the check is for the value: "<no value>"
    // says that the key was found and left alone.
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "Identities", "Evil"), "<no value>");
    EXPECT_EQ(ReadText(HKEY_CURRENT_USER, "Identities\\" + kSecondId, "Evil"), "<no value>");
}

// A line whose path or staged name could lead out of the folder writes
// nothing; each is reported, and the rest of the folder is restored.
TEST_F(RestoreRun, IndexPathsThatLeadOutOfTheirFolderWriteNothingWhileTheRestIsRestored) {
    MakeOldDocuments();
    // Taken before anything is staged, over the whole prefix, so that a write anywhere in it shows
    // up, the registry files included.
    const auto before = ReadTree(prefix_.Root());
    // Pairs of staged name and origin, sixteen in all. Some origins climb with "..", start at a
    // root or drive, or mix both kinds of slash; some staged names would fetch a file from outside
    // the staging folder. The last four use the colon escapes: ":2E:2E" stands for "..", ":2F" for
    // a slash, ":00" for a null character, and ":4" is cut short. Checking only the unescaped text
    // would let the first two of these through.
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"0.doc", "..\\outside.txt"},
        {"1.doc", "C:\\outside.txt"},
        {"2.doc", "\\outside.txt"},
        {"3.doc", "Letters\\..\\..\\outside.txt"},
        {"4.doc", "/tmp/outside.txt"},
        {"5.doc", "Letters/../../outside.txt"},
        {"6.doc", "D:outside.txt"},
        {"7.doc", "Letters\\\\..\\outside.txt"},
        {"..\\..\\user.reg", "stolen.txt"},
        {"C:\\users\\me\\Documents\\read-only.txt", "copied.txt"},
        {"a/../../system.reg", "stolen.txt"},
        {"#.doc", "..\\..\\made"},
        {"10.doc", ":2E:2E\\outside.txt"},
        {"11.doc", "a:2F..:2F..:2Foutside.txt"},
        {"12.doc", "a:00b.txt"},
        {"13.doc", "half an escape:4"},
    };
    std::vector<const TMyItem*> items{Item("#.doc", "", "16"), File("9.doc", "fine.txt", "fine")};
    for (const auto& [staged, origin] : hostile) {
        // Only plain names get a staged file. A name with a separator points elsewhere, and
        // "#.doc" stands for a folder.
        if (staged.find_first_of("\\/") == std::string::npos && staged != "#.doc")
            WriteFile(Staging() / staged, "hostile");
        items.push_back(Item(staged, origin, "32"));
    }
    // Placed after the bad lines to show that the restore goes on past them.
    items.push_back(File("14.doc", "also fine.txt", "also fine"));

    const RestoreRunResult result = Run({Leaf(MyDocuments, "", items)});

    // A line turned down for its path is reported and makes the outcome a failure, yet the folder
    // is still replaced. An item that cannot be written is different: it keeps the old folder, as
    // the next test shows.
    EXPECT_EQ(result.Outcome, platform::mrCancel);
    EXPECT_EQ(result.FailedItems.size(), hostile.size());
    const std::string text = restore::RestoreFailedText(result);
    // Finding the text at position 0 tests how it starts, since the reason in the brackets is left
    // open. Five of the 16 items are listed, which leaves "... and 11 more".
    EXPECT_EQ(text.rfind("Restore failed: 16 items were not restored:\nMy Documents: ..\\outside.txt (", 0), 0u)
        << text;
    EXPECT_NE(text.find("\n... and 11 more"), std::string::npos) << text;
    auto after = ReadTree(prefix_.Root());
    auto expected = before;
    // Whether these staged files are still there does not matter, so they are taken out of both
    // sides.
    for (const auto& [staged, origin] : hostile) {
        after.erase("drive_c/staging/" + staged);
        expected.erase("drive_c/staging/" + staged);
    }
    // The old contents go and the two good files come. 9.doc and 14.doc are not taken out of the
    // actual tree, so the comparison also proves that placed files have left the staging folder.
    std::erase_if(expected, [](const auto& entry) { return entry.first.starts_with("drive_c/users/me/Documents/"); });
    expected.erase("drive_c/staging/9.doc");
    expected.erase("drive_c/staging/14.doc");
    expected["drive_c/users/me/Documents/fine.txt"] = "fine";
    expected["drive_c/users/me/Documents/also fine.txt"] = "also fine";
    EXPECT_EQ(after, expected);
    // Outside the prefix, so the comparison of the trees cannot see it.
    EXPECT_FALSE(fs::exists("/tmp/outside.txt"));
}

// A saved link comes back as the link, wherever it leads; a line that would
// write through it finds the link in its way and writes nothing.
TEST_F(RestoreRun, LinksAreMadeNeverWrittenThrough) {
    MakeOldDocuments();
    // Lies beside the prefix rather than in it. The trees are therefore read from the folder that
    // holds both, and the keys begin with "prefix/".
    const fs::path outside = prefix_.Folder() / "outside";
    fs::create_directories(outside);
    const auto before = ReadTree(prefix_.Folder());
    // For a saved link the staged file holds the path it leads to, and 1040 is the link bit 1024
    // plus the folder bit 16. The second file names a path below the link; following it would
    // create planted.txt in the outside folder.
    const RestoreRunResult result =
        Run({Leaf(MyDocuments, "",
                  {Item("#.doc", "", "16"), File("0.link.doc", "away", outside.string(), "1040"),
                   File("1.doc", "away\\planted.txt", "planted"), File("2.doc", "kept.txt", "kept")})});

    EXPECT_EQ(result.Outcome, platform::mrCancel);
    ASSERT_EQ(result.FailedItems.size(), 1u);
    EXPECT_EQ(result.FailedItems[0], "My Documents: away\\planted.txt (a file of that name is in the way)");
    EXPECT_FALSE(fs::exists(outside / "planted.txt"));
    // The folder was kept as it was, since an item could not be written.
    EXPECT_EQ(testsupport::ReadFile(Documents() / "made after the backup.txt"), "new since");
    auto after = ReadTree(prefix_.Folder());
    for (const char* staged : {"0.link.doc", "1.doc", "2.doc"})
        after.erase("prefix/drive_c/staging/" + std::string(staged));
    auto expected = before;
    for (const char* staged : {"0.link.doc", "1.doc", "2.doc"})
        expected.erase("prefix/drive_c/staging/" + std::string(staged));
    EXPECT_EQ(after, expected);
}

// The staging folder's copies are private; what is restored gets the
// permissions of a new file of this user, without write permission for a
// file saved read-only. A folder keeps its write permission whatever its
// saved read-only bit: Windows marks customised folders so.
TEST_F(RestoreRun, RestoredFilesGetOrdinaryPermissions) {
    // With this mask a new file gets 0666 & ~027 = 0640 and a new folder 0777 & ~027 = 0750.
    // Fixing the mask makes the expected modes independent of the user's settings.
    const mode_t previous = ::umask(027);
    for (const char* store : {"Stores/Main", "Stores/Second"})
        fs::create_directories(Host(store));
    // Like File, but readable and writable by the owner alone, so that a mode merely carried over
    // from staging would show as 0600.
    const auto privateFile = [&](const std::string& staged, const std::string& origin, const std::string& attributes,
                                 const std::string& identity = "") {
        const TMyItem* item = &items_.emplace_back(TMyItem{staged, origin, attributes, "", identity});
        WriteFile(Staging() / staged, origin);
        fs::permissions(Staging() / staged, fs::perms::owner_read | fs::perms::owner_write);
        return item;
    };
    const RestoreRunResult result =
        Run({Group({Leaf(Messages, "Main Identity", {privateFile("0_0.dbx", "Inbox.dbx", kSavedId, "Main Identity")})}),
             Group({Leaf(MyDocuments, "",
                         {Item("#.doc", "", "16"), privateFile("0.doc", "plain.txt", "32"),
                          privateFile("1.doc", "read-only.txt", "33"), Item("#.doc", "Read-only folder", "17"),
                          privateFile("2.doc", "Read-only folder\\inner.txt", "32")})})});
    ::umask(previous);

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    // lstat looks at the entry itself and not at what a link leads to. A failed call gives 07777,
    // which equals none of the expected modes.
    const auto mode = [](const fs::path& path) {
        struct stat info;
        return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 07777u;
    };
    EXPECT_EQ(mode(Host("Stores/Main/Inbox.dbx")), 0640u);
    EXPECT_EQ(mode(Documents()), 0750u);
    EXPECT_EQ(mode(Documents() / "plain.txt"), 0640u);
    // 0640 without its write bits is 0440.
    EXPECT_EQ(mode(Documents() / "read-only.txt"), 0440u);
    // Saved with 17, folder 16 plus read-only 1, and still writable; its inner file has to be
    // created in it.
    EXPECT_EQ(mode(Documents() / "Read-only folder"), 0750u);
    EXPECT_EQ(mode(Documents() / "Read-only folder" / "inner.txt"), 0640u);
}

TEST_F(RestoreRun, AFaultInTheMiddleKeepsTheOldDataWhole) {
    // Each case sets a good item before the fault, or needs none, and then fails in its own way.
    // The old data must come out exactly as it went in. The component is a function because its
    // staging has to happen inside the loop, after the wipe at the end of the previous case.
    const struct {
        const char* name;
        std::function<RestoreNode(RestoreRun&)> component;
        const char* failure;
    } cases[] = {
        {"a file name the file system refuses",
         [](RestoreRun& t) {
             // The name is 304 bytes long, more than the 255 that Linux file systems commonly
             // allow, so creating the file fails after the first one was placed.
             return Leaf(MyDocuments, "",
                         {t.Item("#.doc", "", "16"), t.File("0.doc", "first.txt", "1"),
                          t.File("1.doc", "Letters\\" + std::string(300, 'n') + ".txt", "2"),
                          t.File("2.doc", "last.txt", "3")});
         },
         "My Documents: Letters\\nnn"},
        {"a staged file that is a folder",
         [](RestoreRun& t) {
             // A folder stands where the staged file should be, between two files that are fine.
             fs::create_directories(t.Staging() / "0_1.dbx");
             return Leaf(Messages, "Main Identity",
                         {t.File("0_0.dbx", "Inbox.dbx", "saved inbox", kSavedId),
                          t.Item("0_1.dbx", "Sent Items.dbx", kSavedId),
                          t.File("0_2.dbx", "Deleted Items.dbx", "saved", kSavedId)});
         },
         "Messages of Main Identity: Sent Items.dbx (the staged file is no regular file)"},
        {"a folder where a file was saved",
         [](RestoreRun& t) {
             // The line before has already made Links as a folder in the new copy, so the file of
             // the same name finds its place taken.
             return Leaf(Favorites, "",
                         {t.Item("#.fav", "", "16"), t.Item("#.fav", "Links", "16"),
                          t.File("0.fav", "Links", "a file in the folder's place")});
         },
         "Favorites: Links (a folder of that name is in the way)"},
        {"an address book path taken by a folder",
         [](RestoreRun& t) {
             // Here the obstacle is in the live data, at the very path the address book is to
             // take.
             fs::create_directories(t.Host("users/me/Address Book/me.wab"));
             return Leaf(AddressBook, "", {t.File("ab.wab", "C:\\old.wab", "saved book", "")});
         },
         "Address Book (\"C:\\users\\me\\Address Book\\me.wab\" is a folder, not a file)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeOldDocuments();
        WriteFile(Host("Stores/Main/Inbox.dbx"), "old inbox");
        WriteFile(Host("Stores/Main/Sent Items.dbx"), "old sent");
        WriteFile(Host("users/me/Favorites/Links/old.url"), "old link");
        fs::create_directories(Host("Stores/Second"));
        // Has to come after the old data and before the snapshot, because a case may add to the
        // live tree, as the address book one does.
        const RestoreNode component = c.component(*this);
        const auto before = ReadTree(Host(""));

        const RestoreRunResult result = Run({Group({component})});

        EXPECT_EQ(result.Outcome, platform::mrCancel);
        const std::string text = restore::RestoreFailedText(result);
        // Only the beginning is compared: the first case leaves out the rest of the long name and
        // the reason given by the system.
        EXPECT_EQ(text.rfind(std::string("Restore failed: 1 item was not restored:\n") + c.failure, 0), 0u) << text;
        auto after = ReadTree(Host(""));
        // Staged files may have been used up by the attempt, so staging is left out on both sides.
        std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("staging"); });
        auto expected = before;
        std::erase_if(expected, [](const auto& entry) { return entry.first.starts_with("staging"); });
        EXPECT_EQ(after, expected);
        EXPECT_FALSE(fs::exists(restore::SetAsideJournalFile()));
        // Cases leave things that would get in the way of the next one, such as the folder at
        // me.wab, so everything is cleared.
        fs::remove_all(Host("users"));
        fs::remove_all(Host("Stores"));
        fs::remove_all(Staging());
        fs::create_directories(Staging());
    }
}

TEST_F(RestoreRun, TheAddressBookGoesWholeToWhereThisSystemKeepsIt) {
    WriteFile(Host("users/me/Address Book/me.wab"), "old book");
    // The old book is read-only and must still give way; the new one has the archive bit alone, so
    // the old attribute is not taken over.
    ASSERT_TRUE(
        platform::SetHostFileAttributes(Host("users/me/Address Book/me.wab"), platform::FILE_ATTRIBUTE_READONLY));
    const RestoreRunResult result =
        Run({Group({Leaf(AddressBook, "", {File("ab.wab", "D:\\Other Place\\saved.wab", "saved book", "")})})});
    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    EXPECT_EQ(ReadTree(Host("users/me/Address Book")), (std::map<std::string, std::string>{{"me.wab", "saved book"}}));
    EXPECT_EQ(platform::GetHostFileAttributes(Host("users/me/Address Book/me.wab")), platform::FILE_ATTRIBUTE_ARCHIVE);

    // Now even the folder is missing and has to be created. The file is staged again, as the first
    // run used it up.
    fs::remove_all(Host("users/me/Address Book"));
    const RestoreRunResult intoNewFolder =
        Run({Group({Leaf(AddressBook, "", {File("ab.wab", "D:\\Other Place\\saved.wab", "saved again", "")})})});
    EXPECT_EQ(intoNewFolder.Outcome, platform::mrOk) << restore::RestoreFailedText(intoNewFolder);
    EXPECT_EQ(ReadFile(Host("users/me/Address Book/me.wab")), "saved again");
}

TEST_F(RestoreRun, FoldersOfTheProgramInsideMyDocumentsAreKept) {
    MakeOldDocuments();
    fs::create_directories(Documents() / "Backups");
    // Puts the backups inside the folder that is about to be replaced. Replacing it as it stands
    // would take the archives with it.
    catalog::SetBackupRoot("C:\\users\\me\\Documents\\Backups");
    const std::string backupFolder = catalog::GetBackupFolder();
    ASSERT_EQ(backupFolder.rfind("C:\\users\\me\\Documents\\Backups", 0), 0u) << backupFolder;
    const fs::path archive = platform::ToHostPath(backupFolder) / "01-02-2024 10-00-00.qvx";
    WriteFile(archive, "an archive");
    // The staging folder itself lies inside My Documents; Favorites, restored
    // after My Documents, still finds its staged file there.
    const fs::path staging = Documents() / "Temp" / "QUORVX33";
    WriteFile(staging / "0.doc", "saved draft");
    WriteFile(staging / "0.fav", "saved link");
    // Plain Item is used because the files were staged by hand in the other staging folder, and
    // File would write to C:\staging.
    const std::vector<const TMyItem*> documents{Item("#.doc", "", "16"), Item("#.doc", "Letters", "16"),
                                                Item("0.doc", "Letters\\draft.txt", "32")};
    const std::vector<const TMyItem*> favorites{Item("#.fav", "", "16"), Item("0.fav", "link.url", "32")};

    const RestoreRunResult result =
        restore::RestoreAll({Group({Leaf(MyDocuments, "", documents), Leaf(Favorites, "", favorites)})}, {},
                            "C:\\users\\me\\Documents\\Temp\\QUORVX33", {});

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    EXPECT_EQ(ReadFile(Documents() / "Letters" / "draft.txt"), "saved draft");
    EXPECT_EQ(ReadFile(archive), "an archive");
    EXPECT_TRUE(fs::is_directory(staging));
    EXPECT_EQ(ReadFile(Host("users/me/Favorites/link.url")), "saved link");
    // The folders of the program are exceptions; the rest of the old contents still goes.
    EXPECT_FALSE(fs::exists(Documents() / "made after the backup.txt"));
    EXPECT_EQ(Names(Host("users/me")), (std::set<std::string>{"Documents", "Favorites"}));

    // A My Documents that is the backup folder itself cannot be replaced.
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", false));
        // Makes My Documents and the backup folder the same place, so there is no way to replace
        // the one and keep the other.
        registry.WriteString("Personal", backupFolder);
    }
    WriteFile(Staging() / "0.doc", "saved draft");
    const auto before = ReadTree(archive.parent_path());
    const RestoreRunResult refused = Run({Leaf(MyDocuments, "", documents)});
    EXPECT_EQ(refused.Outcome, platform::mrCancel);
    // The refused run must leave the archive as it was and put nothing beside it.
    EXPECT_EQ(ReadTree(archive.parent_path()), before);
}

TEST_F(RestoreRun, ALinkedMyDocumentsKeepsItsLink) {
    // The real folder lies outside the prefix, and My Documents is just a link to it.
    testsupport::TemporaryFolder home;
    WriteFile(home.Path() / "Documents" / "old.txt", "old");
    // The parent has to exist before a link can be created in it.
    fs::create_directories(Host("users/me"));
    fs::create_directory_symlink(home.Path() / "Documents", Documents());

    const RestoreRunResult result =
        Run({Leaf(MyDocuments, "", {Item("#.doc", "", "16"), File("0.doc", "saved.txt", "saved")})});

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    // Replacing the link itself by a new folder would pass the check of the contents but cut the
    // user's folder off from the prefix.
    EXPECT_TRUE(fs::is_symlink(Documents()));
    EXPECT_EQ(ReadTree(home.Path() / "Documents"), (std::map<std::string, std::string>{{"saved.txt", "saved"}}));
    // The old data is set aside next to the real folder, not next to the link, so this is where a
    // leftover would be.
    EXPECT_EQ(Names(home.Path()), (std::set<std::string>{"Documents"}));
}

TEST_F(RestoreRun, RunningWineRefusesTheRestoreBeforeAnyChange) {
    if (!testsupport::WinePrefixFixture::WineAvailable())
        GTEST_SKIP() << "Wine is not installed";
    MakeOldDocuments();
    const std::vector<std::pair<std::string, std::string>> environment = {{"WINEPREFIX", prefix_.Root().string()},
                                                                          {"WINEDEBUG", "-all"}};
    // Option -p keeps the server running although no Wine program uses it, so it is sure to be up
    // during the restore.
    ASSERT_EQ(testsupport::RunCommand({"wineserver", "-p"}, environment).exitCode, 0);
    const auto before = ReadTree(Documents());

    const RestoreRunResult result = Run({SavedDocuments()});
    // Option -k ends the server and -w waits until it is gone. Both come before the checks, so
    // that no server outlives the prefix.
    testsupport::RunCommand({"wineserver", "-k"}, environment);
    testsupport::RunCommand({"wineserver", "-w"}, environment);

    EXPECT_EQ(result.Outcome, platform::mrCancel);
    // The refusal concerns the whole run: no component was begun, so there is neither a failed
    // item nor a progress call.
    EXPECT_TRUE(result.FailedItems.empty());
    EXPECT_TRUE(progress_.empty());
    const std::string text = restore::RestoreFailedText(result);
    EXPECT_NE(text.find("wineserver -k"), std::string::npos) << text;
    EXPECT_NE(text.find("Nothing was changed"), std::string::npos) << text;
    EXPECT_EQ(ReadTree(Documents()), before);
}

// The restore runs in a child process that reports each item of My
// Documents through a pipe; after a few it is killed where it stands.
TEST_F(RestoreRun, AKilledRestoreLosesNoFileAndTheNextStartPutsMyDocumentsBack) {
    MakeOldDocuments();
    const auto oldDocuments = ReadTree(Documents());
    // Two folder lines and, after the loop, twelve files. The kill comes at the fifth report above
    // 0, which leaves part of the files placed and part still staged.
    std::vector<const TMyItem*> items{Item("#.doc", "", "16"), Item("#.doc", "Letters", "16")};
    std::map<std::string, std::string> saved;
    for (int i = 0; i < 12; ++i) {
        const std::string origin = "Letters\\saved " + std::to_string(i) + ".txt";
        const std::string contents = "saved file " + std::to_string(i);
        items.push_back(File(std::to_string(i) + ".doc", origin, contents));
        // Keyed by staged name, so that each file can later be looked for in both of its possible
        // places.
        saved[std::to_string(i) + ".doc"] = contents;
    }
    constexpr int kItemsBeforeKill = 5;

    // The child writes to report when it has come far enough and then waits on hold, to which
    // nothing is ever written. This way the kill strikes at a known point and not after a guessed
    // delay.
    int report[2], hold[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(hold), 0);
    // The child gets a copy of the fixture and leaves through _exit, so it neither runs the checks
    // below nor cleans up the folder both processes use.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        ::close(hold[1]);
        int placed = 0;
        restore::RestoreAll({Leaf(MyDocuments, "", items)}, {}, "C:\\staging", [&](const std::string&, int percent) {
            // Folder lines count as well as files; reports at 0, such as the one at the start, do
            // not.
            if (percent > 0 && ++placed == kItemsBeforeKill) {
                char done = 1;
                [[maybe_unused]] auto written = ::write(report[1], &done, 1);
                char never;
                // Blocks until the kill. Should the parent die first, its end of the pipe closes
                // and the read returns, so the child does not hang.
                [[maybe_unused]] auto read = ::read(hold[0], &never, 1);
            }
            return true;
        });
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    char signal = 0;
    // The parent has closed its own writing end, so if the child ends early this read returns 0
    // and the check fails instead of waiting for ever.
    ASSERT_EQ(::read(report[0], &signal, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(report[0]);
    ::close(hold[1]);
    // Proves that the child was stopped by the signal and had not already finished the restore.
    ASSERT_TRUE(WIFSIGNALED(status));

    // The saved copy is built beside the old folder, so the old one is still whole and in its
    // place at this point.
    EXPECT_EQ(ReadTree(Documents()), oldDocuments);
    fs::path unfinished;
    for (const auto& entry : fs::directory_iterator(Host("users/me")))
        if (entry.path().filename().string().starts_with("Documents (restored "))
            unfinished = entry.path();
    ASSERT_FALSE(unfinished.empty());
    EXPECT_TRUE(unfinished.filename().string().ends_with(", unfinished)")) << unfinished;
    for (const auto& [staged, contents] : saved) {
        const fs::path placed = unfinished / "Letters" / ("saved " + staged.substr(0, staged.find('.')) + ".txt");
        // Files are moved out of staging one by one. Wherever the kill struck, each must be found
        // either still staged or in the unfinished copy; "3.doc" is looked for there as
        // "Letters/saved 3.txt".
        EXPECT_TRUE(ReadFile(Staging() / staged) == contents || ReadFile(placed) == contents) << staged;
    }

    // The next start takes back what the run had begun and says so.
    const auto message = app::InterruptedRestoreMessage();
    ASSERT_TRUE(message.has_value());
    EXPECT_NE(message->find("My Documents in \"" + fs::canonical(Documents()).string() +
                            "\": it is as it was before the restore."),
              std::string::npos)
        << *message;
    EXPECT_EQ(message->find("Nothing was lost"), std::string::npos) << *message;
    EXPECT_FALSE(app::InterruptedRestoreMessage().has_value());
    EXPECT_FALSE(fs::exists(unfinished));
    EXPECT_EQ(ReadTree(Documents()), oldDocuments);
}

// Left for after the outcome, the old data waits aside under its record:
// removed then, or by the next start when the program was ended first.
TEST_F(RestoreRun, OldDataLeftForAfterTheOutcomeGoesThenOrAtTheNextStart) {
    const std::map<std::string, std::string> saved = {{"Empty", "<folder>"},
                                                      {"Letters", "<folder>"},
                                                      {"Letters/draft.txt", "saved draft"},
                                                      {"hidden.txt", "saved hidden"},
                                                      {"read-only.txt", "saved read-only"}};
    // Needed by ExpectNothingSetAside, as in the first test.
    fs::create_directories(Host("users/me/Favorites"));
    fs::create_directories(Host("users/me/Address Book"));
    fs::create_directories(Host("Stores/Main"));
    fs::create_directories(Host("Stores/Second"));
    for (const bool endedFirst : {false, true}) {
        SCOPED_TRACE(endedFirst ? "the program ended before the removal" : "removed after the outcome");
        MakeOldDocuments();
        // OldData::Keep ends the run with the new folder in place and the old one still beside it,
        // listed in LeftAside and in the journal. The caller has to remove it afterwards.
        const RestoreRunResult result = restore::RestoreAll({SavedDocuments()}, {}, "C:\\staging\\", {},
                                                            restore::OldData::Keep);
        ASSERT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
        EXPECT_EQ(ReadTree(Documents()), saved);
        ASSERT_EQ(result.LeftAside.size(), 1u);
        EXPECT_EQ(ReadFile(result.LeftAside[0].Aside / "made after the backup.txt"), "new since");
        // While the record stands, a later start can find the old data even if this program ends
        // now.
        EXPECT_EQ(restore::SetAsideJournal(restore::SetAsideJournalFile()).Records().size(), 1u);

        if (endedFirst) {
            // The restored copy was complete, so the next start finishes the job by removing the
            // old data. After a kill in the middle it goes the other way and puts the old folder
            // back.
            const auto message = app::InterruptedRestoreMessage();
            ASSERT_TRUE(message.has_value());
            EXPECT_NE(message->find("the restored copy was complete and is now in its place"), std::string::npos)
                << *message;
        } else {
            restore::OldDataRemoval removal(result.LeftAside);
            // Wait returns what could not be removed; an empty list means that the old data is
            // gone.
            EXPECT_EQ(removal.Wait(), std::vector<std::string>{});
        }
        EXPECT_EQ(ReadTree(Documents()), saved);
        ExpectNothingSetAside();
    }
}

// Old data that cannot all be removed after the outcome is named with where
// the rest of it lies. A file made immutable stands for one nothing may
// remove; where the file system has no such flag, there is nothing to show.
TEST_F(RestoreRun, OldDataThatCannotBeRemovedAfterTheOutcomeIsNamed) {
    MakeOldDocuments();
    const RestoreRunResult result =
        restore::RestoreAll({SavedDocuments()}, {}, "C:\\staging\\", {}, restore::OldData::Keep);
    // Has to hold before the first element is used below.
    ASSERT_EQ(result.LeftAside.size(), 1u);
    const fs::path stuck = result.LeftAside[0].Aside / "made after the backup.txt";
    // Reads the current flags first and changes a single bit, so the file's other flags survive.
    // Returns false if the file cannot be opened or either call is refused; setting this flag
    // takes a privilege that ordinary users lack.
    const auto setImmutable = [&stuck](bool immutable) {
        const int descriptor = ::open(stuck.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool done = descriptor >= 0 && ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        if (descriptor >= 0)
            ::close(descriptor);
        return done;
    };
    if (!setImmutable(true))
        GTEST_SKIP() << "no immutable files here";

    std::vector<std::string> left = restore::OldDataRemoval(result.LeftAside).Wait();
    // Cleared before the first check that can end the test, since otherwise the file would also
    // resist the cleanup of the prefix.
    setImmutable(false);
    ASSERT_EQ(left.size(), 1u);
    // An entry names the component first and then the folder in which the rest still lies.
    EXPECT_TRUE(left[0].starts_with("My Documents (")) << left[0];
    EXPECT_NE(left[0].find(result.LeftAside[0].Aside.string()), std::string::npos) << left[0];
    // Trouble with the old data must not touch the restored copy.
    EXPECT_EQ(ReadFile(Documents() / "Letters" / "draft.txt"), "saved draft");
}

TEST(RestoreRunText, FailedTextSaysWhyAndNamesTheFirstFew) {
    RestoreRunResult result;
    result.Outcome = platform::mrCancel;
    // Without a refusal or an item there is no reason to give, so the text ends without a colon.
    EXPECT_EQ(restore::RestoreFailedText(result), "Restore failed");
    result.FailedItems = {"My Documents: a.txt (why)"};
    EXPECT_EQ(restore::RestoreFailedText(result),
              "Restore failed: 1 item was not restored:\nMy Documents: a.txt (why)");
    // Five items are still listed in full; the sixth below is the first to be counted instead of
    // named.
    result.FailedItems = {"1", "2", "3", "4", "5"};
    EXPECT_EQ(restore::RestoreFailedText(result), "Restore failed: 5 items were not restored:\n1\n2\n3\n4\n5");
    result.FailedItems.push_back("6");
    EXPECT_EQ(restore::RestoreFailedText(result),
              "Restore failed: 6 items were not restored:\n1\n2\n3\n4\n5\n... and 1 more");
    // The six failed items are still set, so this shows that a refusal takes the place of the
    // list.
    result.Refusal = "Wine is running.";
    EXPECT_EQ(restore::RestoreFailedText(result), "Restore failed: Wine is running.");
}

}  // namespace
