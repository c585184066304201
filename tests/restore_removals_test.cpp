/*
 * Checks the account of what a restore would remove from its target folders, and the text that
 * tells the user about it. A table of small folders, built on disk and compared with a list of
 * archived items, covers the search of a single folder. Two further tests follow the account
 * through the tree of checked components and the identity mappings, and into the text. Throughout,
 * what a safety archive can hold is counted apart from what it cannot, such as links to folders
 * and pipes.
 */
#include "restore/restore_removals.h"

#include "catalog/backup_folder.h"
#include "support/hand_made_prefix.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>

namespace {

namespace fs = std::filesystem;
using restore::FindFolderRemovals;
using restore::FolderRemovals;
using restore::TMyItem;
using Names = std::vector<std::string>;

// An entry of the folder on disk: "dir/" a folder, "name=bytes" a file,
// "name->target" a symbolic link, "name|" a pipe.
struct RemovalCase {
    // Also becomes part of the test's name, with each character other than a letter or digit
    // turned into "_", so two cases must differ in more than punctuation.
    const char* name;
    std::vector<std::string> disk;
    std::vector<std::string> held;  // origins in the archive; "dir\" a folder entry
    bool messageStore;
    // What goes but can be kept: the counts cover entries at any depth, while the names below give
    // only the top of a folder that goes whole.
    std::uint64_t files, folders, bytes;
    Names names;
    // Entries that go and cannot be kept; they are left out of the three counts above.
    std::uint64_t notKept;
    Names notKeptNames;
};

// Returns nothing because ASSERT_EQ needs a void function; a failed one leaves only this helper,
// not the test that called it. The kinds are told apart in a fixed order, and what matches none of
// the first three is taken as a file and must hold a "=".
void Make(const fs::path& root, const std::string& entry) {
    if (entry.ends_with("/")) {
        fs::create_directories(root / entry);
    } else if (const auto arrow = entry.find("->"); arrow != std::string::npos) {
        fs::create_directories((root / entry.substr(0, arrow)).parent_path());
        // The target is stored as written and so is relative to the link's own folder:
        // "shortcut->target" points to the file beside it.
        fs::create_symlink(entry.substr(arrow + 2), root / entry.substr(0, arrow));
    } else if (entry.ends_with("|")) {
        ASSERT_EQ(::mkfifo((root / entry.substr(0, entry.size() - 1)).c_str(), 0600), 0);
    } else {
        const auto equals = entry.find('=');
        testsupport::WriteFile(root / entry.substr(0, equals), entry.substr(equals + 1));
    }
}

std::deque<TMyItem> Items(const std::vector<std::string>& held) {
    // The list begins with the entry of the component's own folder, whose origin is empty.
    std::deque<TMyItem> items{{"#.doc", "", "16", "", ""}};
    int number = 0;
    for (const std::string& origin : held) {
        // The closing backslash only marks a folder here and is cut off. Numbers go to files
        // alone: "a.txt", "Sub\", "Sub\b.txt" become "0.doc", "#.doc" and "1.doc".
        if (origin.ends_with("\\"))
            items.push_back({"#.doc", origin.substr(0, origin.size() - 1), "16", "", ""});
        else
            items.push_back({std::to_string(number++) + ".doc", origin, "32", "", ""});
    }
    return items;
}

// In the case of the new folder, x has 3 bytes and y has 2, which makes 2 files, 2 folders and 5
// bytes, but the one name "New\". Seven new files are all counted, though only the first five are
// named. The link to a file counts with the 5 bytes of its target. In the message store,
// "Archive\" is one entry that cannot be kept, and the file inside it is not counted: only
// Sent.dbx, with 3 bytes, is.
const RemovalCase kCases[] = {
    {"everything held",
     {"a.txt=1", "Sub/", "Sub/b.txt=22"},
     {"a.txt", "Sub\\", "Sub\\b.txt"},
     false,
     0,
     0,
     0,
     {},
     0,
     {}},
    {"a file made since", {"a.txt=1", "video.mp4=0123456789"}, {"a.txt"}, false, 1, 0, 10, {"video.mp4"}, 0, {}},
    {"held in another letter case", {"Letter.TXT=1"}, {"letter.txt"}, false, 0, 0, 0, {}, 0, {}},
    {"a folder made since goes whole, named once",
     {"New/", "New/x=123", "New/Deeper/", "New/Deeper/y=45"},
     {},
     false,
     2,
     2,
     5,
     {"New\\"},
     0,
     {}},
    {"a file under a held folder",
     {"Sub/", "Sub/old=1", "Sub/new=12"},
     {"Sub\\", "Sub\\old"},
     false,
     1,
     0,
     2,
     {"Sub\\new"},
     0,
     {}},
    {"a file where the archive has a folder", {"Thing=abc"}, {"Thing\\"}, false, 1, 0, 3, {"Thing"}, 0, {}},
    {"a folder held only as the folder of a held file", {"Sub/", "Sub/a=1"}, {"Sub\\a"}, false, 0, 0, 0, {}, 0, {}},
    {"names are the first few in name order",
     {"a=1", "b=1", "c=1", "d=1", "e=1", "f=1", "g=1"},
     {},
     false,
     7,
     0,
     7,
     {"a", "b", "c", "d", "e"},
     0,
     {}},
    {"a link to a file counts as the file",
     {"target=12345", "shortcut->target"},
     {"target"},
     false,
     1,
     0,
     5,
     {"shortcut"},
     0,
     {}},
    {"a link to a folder cannot be kept",
     {"Elsewhere/", "Elsewhere/big=123456", "Music->Elsewhere"},
     {"Elsewhere\\", "Elsewhere\\big"},
     false,
     0,
     0,
     0,
     {},
     1,
     {"Music"}},
    {"a pipe cannot be kept", {"pipe|"}, {}, false, 0, 0, 0, {}, 1, {"pipe"}},
    {"a message store keeps its own files only",
     {"Inbox.dbx=12", "Sent.dbx=345", "Archive/", "Archive/Old.dbx=1"},
     {"Inbox.dbx"},
     true,
     1,
     0,
     3,
     {"Sent.dbx"},
     1,
     {"Archive\\"}},
};

// The table's runs are listed under "Cases/RemovalsOfAFolder", so the plain test of the same name
// further down does not clash with them.
class RemovalsOfAFolder : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(RemovalsOfAFolder, AreWhatIsOnDiskAndNotInTheArchive) {
    const RemovalCase& test = GetParam();
    testsupport::TemporaryFolder folder;
    for (const std::string& entry : test.disk)
        Make(folder.Path(), entry);
    const std::deque<TMyItem> items = Items(test.held);
    // The search takes pointers, so the items must outlive it; the deque is const and no longer
    // grows, which keeps them valid.
    std::vector<const TMyItem*> pointers;
    for (const TMyItem& item : items)
        pointers.push_back(&item);

    const FolderRemovals found = FindFolderRemovals(folder.Path(), pointers, test.messageStore, {});
    EXPECT_EQ(found.Files, test.files);
    EXPECT_EQ(found.Folders, test.folders);
    EXPECT_EQ(found.Bytes, test.bytes);
    EXPECT_EQ(found.Names, test.names);
    EXPECT_EQ(found.NotKept, test.notKept);
    EXPECT_EQ(found.NotKeptNames, test.notKeptNames);
}

// GoogleTest accepts only letters, digits and underscores in the names of parameterized tests.
INSTANTIATE_TEST_SUITE_P(Cases, RemovalsOfAFolder, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

TEST(RemovalsOfAFolder, PassOverWhatTheRestoreKeepsAndAMissingFolder) {
    testsupport::TemporaryFolder folder;
    testsupport::WriteFile(folder.Path() / "Backups" / "a.qvx", "archive");
    testsupport::WriteFile(folder.Path() / "mine.txt", "12");
    // The folder to pass over is given as a canonical path, with links in the temporary folder's
    // own path resolved.
    const FolderRemovals found =
        FindFolderRemovals(folder.Path(), {}, false, {fs::canonical(folder.Path() / "Backups")});
    EXPECT_EQ(found.Names, Names{"mine.txt"});
    // The folder passed over is not counted as a removal itself, any more than the archive in it.
    EXPECT_EQ(found.Folders, 0u);

    // A target that does not exist yet has nothing to lose, so the result is empty and not an
    // error.
    EXPECT_TRUE(FindFolderRemovals(folder.Path() / "none", {}, false, {}).Empty());
}

// The whole way from the wizard's tree: only checked folder components count,
// an identity's through its mapping, each named with its target.
TEST(RestoreRemovals, OfTheTreeNameEachFolderComponentThatLosesSomething) {
    testsupport::HandMadePrefix prefix(R"([Identities\\{A1}] 0
"Username"="Anna"

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\Mail\\Anna"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Favorites"="C:\\Favorites"
"Personal"="C:\\Documents"
)");
    // The backup folder lies inside My Documents, so the search there comes upon it and must leave
    // a.qvx out.
    catalog::UseBackupFolder("C:\\Documents\\Backups");
    testsupport::WriteFile(prefix.DriveC() / "Mail" / "Anna" / "Inbox.dbx", "inbox");
    testsupport::WriteFile(prefix.DriveC() / "Mail" / "Anna" / "Extra.dbx", "extra");
    testsupport::WriteFile(prefix.DriveC() / "Documents" / "video.mp4", std::string(4096, 'v'));
    testsupport::WriteFile(prefix.DriveC() / "Documents" / "Backups" / "a.qvx", "kept by the restore");
    testsupport::WriteFile(prefix.DriveC() / "Favorites" / "new.url", "not ticked");

    // The item was saved under the id {A0}, while this prefix knows only {A1}; the mapping below
    // joins the two.
    const TMyItem inbox{"0_0.dbx", "Inbox.dbx", "{A0}", "0", "Anna"};
    const TMyItem documents{"#.doc", "", "16", "", ""};
    const TMyItem favorites{"#.fav", "", "16", "", ""};
    using enum catalog::ComponentKind;
    // The first field of each node says whether it is checked. Favorites is not, so new.url,
    // though missing from the archive, must not be reported.
    const std::vector<restore::RestoreNode> roots{
        {true, {}, "", "", {}, {{true, {}, "Anna", "", {}, {{true, Messages, "Anna", ".dbx", {&inbox}, {}}}}}},
        {true,
         {},
         "",
         "",
         {},
         {{true, MyDocuments, "", ".doc", {&documents}, {}}, {false, Favorites, "", ".fav", {&favorites}, {}}}}};
    const std::vector<restore::MappingLine> mappings{{true, {"anna", "Anna", "{A1}"}}};

    const std::vector<FolderRemovals> removals = restore::FindRestoreRemovals(roots, mappings, "C:\\temp\\QUORVX33\\");
    // One entry for the messages and one for My Documents. Inbox.dbx is in the archive, which
    // leaves Extra.dbx as the store's only loss.
    ASSERT_EQ(removals.size(), 2u);
    EXPECT_EQ(removals[0].Component, "Messages of Anna");
    EXPECT_EQ(removals[0].TargetFolder, "C:\\Mail\\Anna");
    EXPECT_EQ(removals[0].Names, Names{"Extra.dbx"});
    EXPECT_EQ(removals[1].Component, "My Documents");
    EXPECT_EQ(removals[1].Names, Names{"video.mp4"});
    EXPECT_EQ(removals[1].Bytes, 4096u);

    const std::string text = restore::RemovalsText(removals, "the safety archive");
    // 4096 bytes are shown as 4.0 KB, and the names stand indented under the line of their
    // component.
    EXPECT_NE(text.find("My Documents (C:\\Documents): 1 file (4.0 KB)\n    video.mp4"), std::string::npos) << text;
    EXPECT_NE(text.find("kept in the safety archive"), std::string::npos) << text;
    EXPECT_EQ(text.find("new.url"), std::string::npos) << text;

    // Without a checked mapping the identity's store is not restored.
    EXPECT_EQ(restore::FindRestoreRemovals(roots, {{false, {"anna", "Anna", "{A1}"}}}, "").size(), 1u);
}

TEST(RestoreRemovals, TextSaysWhatNoBackupCanHoldApartAndNothingWhenNothingGoes) {
    FolderRemovals store;
    store.Component = "Messages of Anna";
    store.TargetFolder = "C:\\Mail\\Anna";
    // More entries than names, as when a list is cut at five: the text must give the full 7 and
    // close the names with "...".
    store.NotKept = 7;
    store.NotKeptNames = {"a\\", "b\\", "c\\", "d\\", "e\\"};
    const std::string text = restore::RemovalsText({store}, "the safety archive");
    // Nothing here can be kept, so the sentence that promises the safety archive must not appear.
    EXPECT_EQ(text.find("kept in the safety archive"), std::string::npos) << text;
    EXPECT_NE(text.find("kept nowhere:\nMessages of Anna (C:\\Mail\\Anna): 7 entries\n    a\\"), std::string::npos)
        << text;
    EXPECT_NE(text.find("    e\\\n    ..."), std::string::npos) << text;

    // With no removals there is no text at all, not even a heading.
    EXPECT_EQ(restore::RemovalsText({}, "the safety archive"), "");
}

}  // namespace
