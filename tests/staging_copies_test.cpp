/*
 * Checks the routines that copy mail data, the address book and user folders into the staging
 * folder and append an index line for each item. One sample prefix is made for the whole suite, so
 * a test that changes a shell folder, the registry or a source puts it back, while the staging
 * folder and the lines start afresh with each test. ListHostTree and HostFileNames work out the
 * expected items from the host files, apart from the routines themselves. Other tests force stops,
 * changes in mid-copy, write failures and missing sources, and check what is staged, reported or
 * thrown.
 */
#include "backup/staging_engine.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>

#include "backup/staging_error.h"
#include "catalog/backup_index.h"
#include "mailenv/identities.h"
#include "platform/file_system.h"
#include "platform/registry/registry.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "support/file_rights_of_nobody.h"
#include "support/sample_environment.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

namespace {

namespace fs = std::filesystem;
using catalog::IndexEntry;

// Its Personal and Favorites values say where My Documents and Favorites lie; tests change them to
// send the copy routines to folders of their own.
constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// shows that the staged file exists.
std::string Bytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Every call the routine made, and an answer "stop" at one of them.
class Recorder {
public:
    // Calls are counted from 0, and the default of -1 matches none of them.
    explicit Recorder(int stopAtCall = -1) : stopAtCall_(stopAtCall) {}
    catalog::ProgressCallback Callback() {
        // The callback keeps a pointer to this Recorder, which therefore has to outlive it.
        return [this](const std::string& caption, int percent) {
            calls.emplace_back(caption, percent);
            // The answer is true to go on and false to stop. With stopAtCall 0 the first call
            // makes the size 1, 1 - 1 equals 0 and the answer is false.
            return static_cast<int>(calls.size()) - 1 != stopAtCall_;
        };
    }
    std::vector<int> Percents() const {
        std::vector<int> percents;
        for (const auto& call : calls)
            percents.push_back(call.second);
        return percents;
    }
    std::vector<std::pair<std::string, int>> calls;

private:
    int stopAtCall_;
};

// What a folder walk must stage, worked out on the host side: depth-first,
// names in byte order, folders first in their own line, regular files only.
struct TreeItem {
    // Parts are joined with backslashes, as in the index; the walked folder itself has an empty
    // path.
    std::string RelativePath;
    bool IsFolder;
    uint32_t Attributes;
};

void ListHostTree(const fs::path& folder, const std::string& relative, std::vector<TreeItem>& items) {
    items.push_back({relative, true, platform::GetHostFileAttributes(folder).value()});
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no set order. Sorting the std::string names compares them byte by
    // byte, the order in which the routines number files.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string childRelative = relative.empty() ? name : relative + "\\" + name;
        // These checks follow links, so the listing suits only trees without any; the test with
        // links spells out its expected lines instead.
        if (fs::is_directory(folder / name))
            ListHostTree(folder / name, childRelative, items);
        else if (fs::is_regular_file(folder / name))
            items.push_back({childRelative, false, platform::GetHostFileAttributes(folder / name).value()});
    }
}

std::vector<std::string> HostFileNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (fs::is_regular_file(entry.path()))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class StagingCopies : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::TemporaryFolder;
        const testsupport::CommandOutput made = testsupport::MakeSampleEnvironment(folder_->Path() / "prefix");
        ASSERT_EQ(made.exitCode, 0) << made.text;
        // The identity list and the routines under test look things up in the current prefix, so
        // it has to be set before the list is read.
        platform::SetCurrentPrefix(folder_->Path() / "prefix");
        identities_ = new std::vector<std::string>;
        mailenv::GetIdentityList(*identities_);
    }
    static void TearDownTestSuite() {
        delete identities_;
        delete folder_;
    }

    void SetUp() override {
        // The tests use identities 0 and 1 by index, so fewer than two would read past the list.
        ASSERT_EQ(identities_->size(), 2u);
        // The routines take the Windows path in staging_; hostStaging_ is the same folder as the
        // host sees it, for direct checks.
        staging_ = backup::PrepareStagingFolder();
        hostStaging_ = platform::ToHostPath(staging_);
        ASSERT_TRUE(fs::is_directory(hostStaging_));
    }
    void TearDown() override { backup::RemoveStagingFolder(); }

    std::vector<IndexEntry> Entries() const {
        std::vector<IndexEntry> entries;
        for (const std::string& line : lines_)
            entries.push_back(catalog::ParseIndexLine(line));
        return entries;
    }
    std::vector<std::string> StagedFiles() const { return HostFileNames(hostStaging_); }

    static const std::string& Identity(int number) { return (*identities_)[number]; }
    static fs::path Host(const std::string& windowsPath) { return platform::ToHostPath(windowsPath); }

    // The value outlasts the test, because the prefix is shared; callers write the old one back.
    static void SetShellFolder(const std::string& name, const std::string& value) {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kShellFolders, false));
        registry.WriteString(name, value);
        registry.Flush();
    }

    static testsupport::TemporaryFolder* folder_;
    static std::vector<std::string>* identities_;
    std::string staging_;
    fs::path hostStaging_;
    // The routines append to this list and do not clear it, so tests that compare lines over
    // several cases empty it between them.
    std::vector<std::string> lines_;
};

testsupport::TemporaryFolder* StagingCopies::folder_ = nullptr;
std::vector<std::string>* StagingCopies::identities_ = nullptr;

using IdentityRoutine = std::function<void(std::vector<std::string>&, const std::string&,
                                           const catalog::ProgressCallback&, const std::string&, int)>;
using CommonRoutine = std::optional<std::string> (*)(std::vector<std::string>&, const std::string&,
                                                     const catalog::ProgressCallback&);
// The order is part of what the first test checks, since index lines come out in the order of the
// runs. A std::function that returns void also drops the answer CopyMessages gives.
const IdentityRoutine kIdentityRoutines[] = {backup::CopyMessages,       backup::CopyAccounts,   backup::CopyRules,
                                             backup::CopyBlockedSenders, backup::CopySignatures, backup::CopySettings};

TEST_F(StagingCopies, IdentityItemsAreStagedUnderTheirNumberInRunOrder) {
    for (int number = 0; number < 2; ++number) {
        const std::string& id = Identity(number);
        for (const IdentityRoutine& routine : kIdentityRoutines)
            routine(lines_, staging_, {}, id, number);
    }

    const std::vector<IndexEntry> entries = Entries();
    // line runs on through both identities, so an extra or missing entry shifts the comparisons
    // after it.
    std::size_t line = 0;
    for (int number = 0; number < 2; ++number) {
        const std::string& id = Identity(number);
        const std::string n = std::to_string(number);
        const std::string userName = mailenv::GetIdentityUserName(id);
        ASSERT_FALSE(userName.empty());
        const std::string storeRoot = mailenv::GetIdentityStoreRoot(id);
        const std::vector<std::string> storeFiles = HostFileNames(Host(storeRoot));
        ASSERT_GE(storeFiles.size(), 2u);
        // A store file with another extension shows that the staged name ends in .dbx whatever the
        // source was called; the true name is kept in Origin.
        ASSERT_TRUE(std::any_of(storeFiles.begin(), storeFiles.end(), [](const std::string& name) {
            return catalog::StagedNameExtension(name) != ".dbx";
        })) << "the store should hold a file that is no .dbx";

        for (std::size_t k = 0; k < storeFiles.size(); ++k, ++line) {
            ASSERT_LT(line, entries.size());
            const IndexEntry& entry = entries[line];
            // Identity 1's third file becomes "1_2.dbx": the identity's number, then the file's
            // place in the sorted store, counted from 0.
            EXPECT_EQ(entry.StagedName, n + "_" + std::to_string(k) + ".dbx");
            EXPECT_EQ(entry.Origin, storeFiles[k]);
            EXPECT_EQ(Bytes(hostStaging_ / entry.StagedName), Bytes(Host(storeRoot) / storeFiles[k]));
        }

        const std::string identityRoot =
            "HKEY_CURRENT_USER\\Identities\\" + id + "\\Software\\Microsoft\\Outlook Express\\5.0";
        // The rows follow the order in which the dumps are made. The last six, from .set to .se4,
        // all come from CopySettings.
        const std::pair<const char*, std::string> dumps[] = {
            {".acc", "HKEY_CURRENT_USER\\" + mailenv::GetAccountsKey(id)},
            {".rul", identityRoot + "\\Rules"},
            {".bsl", identityRoot + "\\Block Senders"},
            {".sig", identityRoot + "\\signatures"},
            {".set", identityRoot + "\\Mail"},
            {".se0", identityRoot},
            {".se1", identityRoot + "\\Columns"},
            {".se2", identityRoot + "\\Dont Show Dialogs"},
            {".se3", identityRoot + "\\MailNote"},
            {".se4", identityRoot + "\\News"},
        };
        for (const auto& [extension, keyPath] : dumps) {
            ASSERT_LT(line, entries.size());
            const IndexEntry& entry = entries[line++];
            EXPECT_EQ(entry.StagedName, n + extension);
            EXPECT_EQ(entry.Origin, keyPath);
            const std::string dump = Bytes(hostStaging_ / entry.StagedName);
            // "HKEY_CURRENT_USER" and its backslash are 18 characters long, so substr(18) leaves
            // the key path below the root. rfind with position 0 can match only at the start, so
            // this checks how the dump begins.
            EXPECT_EQ(dump.rfind("\x04HKEY_CURRENT_USER\r\n\x05" + keyPath.substr(18) + "\r\n", 0), 0u)
                << entry.StagedName;
        }
        // An identity has one line for each store file and ten for the dumps: with 3 store files,
        // these are the last 13 entries passed so far.
        for (std::size_t first = line - storeFiles.size() - 10; first < line; ++first) {
            EXPECT_EQ(entries[first].IdOrAttr, id);
            EXPECT_EQ(entries[first].IdentityNumber, n);
            EXPECT_EQ(entries[first].UserName, userName);
        }
    }
    EXPECT_EQ(line, entries.size());
    EXPECT_EQ(entries[0].StagedName, "0_0.dbx");
    EXPECT_NE(entries[0].UserName, entries[line - 1].UserName);

    std::vector<std::string> named;
    for (const IndexEntry& entry : entries)
        named.push_back(entry.StagedName);
    std::sort(named.begin(), named.end());
    // The comparison works both ways: a staged file without a line fails it, and so does a line
    // without a file. Folder lines, which have no file, do not occur here.
    EXPECT_EQ(StagedFiles(), named);
}

TEST_F(StagingCopies, CommonItemsKeepSourceAttributesInTheIndexOnly) {
    backup::CopyAddressBook(lines_, staging_, {});
    backup::CopyMyDocuments(lines_, staging_, {});
    backup::CopyFavorites(lines_, staging_, {});
    const std::vector<IndexEntry> entries = Entries();

    ASSERT_FALSE(entries.empty());
    const std::string addressBook = mailenv::GetAddressBookFile();
    // A byte of value 3 separates the fields: staged name, origin, identity or attributes,
    // identity number and user name. The address book leaves the last three empty.
    EXPECT_EQ(lines_[0], "ab.wab\x03" + addressBook + "\x03\x03\x03");
    EXPECT_EQ(Bytes(hostStaging_ / "ab.wab"), Bytes(Host(addressBook)));

    std::size_t line = 1;
    const std::pair<std::string, const char*> folders[] = {
        {mailenv::GetMyDocumentsFolder(), ".doc"},
        {mailenv::GetFavoritesFolder(), ".fav"},
    };
    for (const auto& [folder, extension] : folders) {
        std::vector<TreeItem> tree;
        ListHostTree(Host(folder), "", tree);
        ASSERT_TRUE(tree.size() > 3);
        // The root's line has an empty origin and the attribute 16, FILE_ATTRIBUTE_DIRECTORY. The
        // literal is split before 16 because digits right after the hex escape would be read as
        // part of it.
        EXPECT_EQ(lines_[line], std::string("#") + extension +
                                    "\x03\x03"
                                    "16\x03\x03")
            << "the folder itself";
        int k = 0;
        for (const TreeItem& item : tree) {
            ASSERT_LT(line, entries.size());
            const IndexEntry& entry = entries[line++];
            // Only files use up a number; folders are all staged as "#" with the extension. A
            // folder, a file, a folder and a file in this order give #.doc, 0.doc, #.doc and
            // 1.doc.
            const std::string staged = item.IsFolder ? std::string("#") + extension : std::to_string(k++) + extension;
            EXPECT_EQ(entry.StagedName, staged);
            EXPECT_EQ(entry.Origin, item.RelativePath);
            EXPECT_EQ(entry.IdOrAttr, std::to_string(item.Attributes)) << item.RelativePath;
            EXPECT_EQ(entry.IdentityNumber, "");
            EXPECT_EQ(entry.UserName, "");
            if (item.IsFolder)
                continue;
            EXPECT_EQ(Bytes(hostStaging_ / staged), Bytes(Host(folder + "\\" + item.RelativePath)));
            // A read-only source has 33 in its index line, yet its staged copy has just the
            // archive attribute, 32.
            EXPECT_EQ(platform::GetHostFileAttributes(hostStaging_ / staged), platform::FILE_ATTRIBUTE_ARCHIVE)
                << item.RelativePath;
        }
    }
    EXPECT_EQ(line, entries.size());

    // Windows attributes add up: 33 is archive 32 plus read-only 1, 34 is archive plus hidden 2,
    // and 16 is a folder. The last name is split before "1.txt" so that the 1 is not read into the
    // hex escape ahead of it.
    const std::pair<const char*, const char*> sourceAttributes[] = {
        {"read-only.txt", "33"},
        {"hidden.txt", "34"},
        {"Empty Folder", "16"},
        {"signature.txt", "32"},
        {"\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 \xE2\x84\x96"
         "1.txt",
         "32"},
    };
    for (const auto& [origin, attributes] : sourceAttributes) {
        const auto found = std::find_if(entries.begin(), entries.end(), [&](const IndexEntry& entry) {
            // Favorites may hold a file of the same name, so only .doc entries are looked at.
            return entry.Origin == origin && catalog::StagedNameExtension(entry.StagedName) == ".doc";
        });
        ASSERT_NE(found, entries.end()) << origin;
        EXPECT_EQ(found->IdOrAttr, attributes) << origin;
    }
}

TEST_F(StagingCopies, EveryRoutineReportsItsCaptionAndPercents) {
    const std::string& id = Identity(0);
    const int storeFiles = static_cast<int>(HostFileNames(Host(mailenv::GetIdentityStoreRoot(id))).size());
    auto filePercents = [](int count) {
        std::vector<int> percents;
        // Integer division rounds down: 3 files give 33, 66 and 100.
        for (int k = 1; k <= count; ++k)
            percents.push_back(k * 100 / count);
        return percents;
    };
    auto treeFiles = [](const std::string& folder) {
        std::vector<TreeItem> tree;
        ListHostTree(Host(folder), "", tree);
        return static_cast<int>(
            std::count_if(tree.begin(), tree.end(), [](const TreeItem& item) { return !item.IsFolder; }));
    };
    auto concat = [](std::vector<int> head, const std::vector<int>& middle, std::vector<int> tail) {
        head.insert(head.end(), middle.begin(), middle.end());
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };

    // CopyMessages reports 0 twice, at the start and once the store is counted. The last file
    // already gives 100, and the closing report gives it again, so with 3 files the percents are
    // 0, 0, 33, 66, 100, 100.
    const struct {
        std::function<void(const catalog::ProgressCallback&)> run;
        const char* caption;
        std::vector<int> percents;
    } cases[] = {
        {[&](auto& cb) { backup::CopyMessages(lines_, staging_, cb, id, 0); }, "Copying messages",
         concat({0, 0}, filePercents(storeFiles), {100})},
        {[&](auto& cb) { backup::CopyAccounts(lines_, staging_, cb, id, 0); }, "Copying accounts", {0, 100}},
        {[&](auto& cb) { backup::CopyRules(lines_, staging_, cb, id, 0); }, "Copying rules", {0, 100}},
        {[&](auto& cb) { backup::CopyBlockedSenders(lines_, staging_, cb, id, 0); },
         "Copying list of blocked senders",
         {0, 100}},
        {[&](auto& cb) { backup::CopySignatures(lines_, staging_, cb, id, 0); }, "Copying signatures", {0, 100}},
        {[&](auto& cb) { backup::CopySettings(lines_, staging_, cb, id, 0); },
         "Copying settings",
         {0, 18, 35, 45, 60, 80, 100}},
        {[&](auto& cb) { backup::CopyAddressBook(lines_, staging_, cb); }, "Copying address book", {0, 100}},
        {[&](auto& cb) { backup::CopyMyDocuments(lines_, staging_, cb); }, "Copying My Documents",
         concat({0}, filePercents(treeFiles(mailenv::GetMyDocumentsFolder())), {100})},
        {[&](auto& cb) { backup::CopyFavorites(lines_, staging_, cb); }, "Copying Favorites",
         concat({0}, filePercents(treeFiles(mailenv::GetFavoritesFolder())), {100})},
    };
    // lines_ and the staging folder fill up from case to case, which does not matter here as only
    // the calls are compared.
    for (const auto& c : cases) {
        Recorder recorder;
        c.run(recorder.Callback());
        EXPECT_EQ(recorder.Percents(), c.percents) << c.caption;
        for (const auto& call : recorder.calls)
            EXPECT_EQ(call.first, c.caption);
    }
}

TEST_F(StagingCopies, StopAtTheFirstCallStagesNothing) {
    const std::string& id = Identity(1);
    for (const IdentityRoutine& routine : kIdentityRoutines) {
        Recorder recorder(0);
        routine(lines_, staging_, recorder.Callback(), id, 1);
        // A stop at the first call ends the routine at once: even the closing 100 is not reported.
        EXPECT_EQ(recorder.calls.size(), 1u);
    }
    const CommonRoutine commonRoutines[] = {backup::CopyAddressBook, backup::CopyMyDocuments, backup::CopyFavorites};
    for (CommonRoutine routine : commonRoutines) {
        Recorder recorder(0);
        routine(lines_, staging_, recorder.Callback());
        EXPECT_EQ(recorder.calls.size(), 1u);
    }
    EXPECT_TRUE(lines_.empty());
    EXPECT_TRUE(StagedFiles().empty());
}

TEST_F(StagingCopies, StopDuringTheSettingsKeepsTheDumpsMadeSoFar) {
    // The calls come before the first dump and after each one. A stop at call 2, at 35 percent,
    // therefore leaves .set and .se0; a stop at call 6, the 100, comes when all six are made.
    const struct {
        int stopAtCall;
        std::vector<std::string> staged;
    } cases[] = {
        {1, {"0.set"}},
        {2, {"0.se0", "0.set"}},
        {4, {"0.se0", "0.se1", "0.se2", "0.set"}},
        {5, {"0.se0", "0.se1", "0.se2", "0.se3", "0.set"}},
        {6, {"0.se0", "0.se1", "0.se2", "0.se3", "0.se4", "0.set"}},
    };
    for (const auto& c : cases) {
        // Leftovers of the case before would show up in StagedFiles, so folder and lines start
        // empty each time.
        backup::EmptyFolder(staging_);
        lines_.clear();
        Recorder recorder(c.stopAtCall);
        backup::CopySettings(lines_, staging_, recorder.Callback(), Identity(0), 0);
        EXPECT_EQ(recorder.calls.size(), static_cast<std::size_t>(c.stopAtCall + 1));
        EXPECT_EQ(StagedFiles(), c.staged);
        ASSERT_EQ(lines_.size(), c.staged.size());
        EXPECT_EQ(Entries().front().StagedName, "0.set");
        // StagedFiles sorts by name, which puts 0.set last although it is dumped first. With
        // 0.se0, 0.se1, 0.se2 and 0.set the last line made is the one before it, 0.se2; with a
        // single file it is 0.set itself.
        EXPECT_EQ(Entries().back().StagedName, c.staged.size() == 1 ? "0.set" : c.staged[c.staged.size() - 2]);
    }
}

TEST_F(StagingCopies, StopDuringAWalkEndsTheWholeWalkAndStillReportsTheEnd) {
    const std::string documents = mailenv::GetMyDocumentsFolder();
    std::vector<TreeItem> tree;
    ListHostTree(Host(documents), "", tree);

    // The answer to the third file stops it: three files staged, the end reported.
    Recorder walk(3);
    backup::CopyMyDocuments(lines_, staging_, walk.Callback());
    // Call 0 is the start, calls 1 to 3 follow the three files, and call 4 is the closing 100 that
    // comes even after a stop.
    EXPECT_EQ(walk.calls.size(), 5u);
    EXPECT_EQ(walk.calls.back().second, 100);
    EXPECT_EQ(StagedFiles(), (std::vector<std::string>{"0.doc", "1.doc", "2.doc"}));
    std::size_t expectedLines = 0;
    // Counts the index lines up to and including the third file, folders among them; expectedLines
    // - 1 is then that file's place in the tree.
    for (int files = 0; files < 3; ++expectedLines)
        if (!tree[expectedLines].IsFolder)
            ++files;
    ASSERT_EQ(lines_.size(), expectedLines);
    EXPECT_EQ(Entries().back().StagedName, "2.doc");
    EXPECT_EQ(Entries().back().Origin, tree[expectedLines - 1].RelativePath);

    // Messages: a stop after counting stages nothing and ends there; a stop
    // during the copies keeps what was copied and reports the end.
    lines_.clear();
    backup::EmptyFolder(staging_);
    Recorder counted(1);
    backup::CopyMessages(lines_, staging_, counted.Callback(), Identity(1), 1);
    EXPECT_EQ(counted.Percents(), (std::vector<int>{0, 0}));
    EXPECT_TRUE(lines_.empty());

    // Calls 0 and 1 are the two zeros, calls 2 and 3 follow the first two files, and call 4 is the
    // closing 100.
    Recorder copying(3);
    backup::CopyMessages(lines_, staging_, copying.Callback(), Identity(1), 1);
    EXPECT_EQ(copying.calls.size(), 5u);
    EXPECT_EQ(copying.calls.back().second, 100);
    EXPECT_EQ(StagedFiles(), (std::vector<std::string>{"1_0.dbx", "1_1.dbx"}));
    EXPECT_EQ(lines_.size(), 2u);
}

TEST_F(StagingCopies, AbsentSourcesWriteNoLineButRegistryComponentsAlwaysDo) {
    const std::string& id = Identity(0);
    const fs::path store = Host(mailenv::GetIdentityStoreRoot(id));
    const fs::path addressBook = Host(mailenv::GetAddressBookFile());
    const std::string documents = mailenv::GetMyDocumentsFolder();
    const std::string favorites = mailenv::GetFavoritesFolder();
    // The sources are moved away in the shared prefix and put back before the checks, so a failed
    // check cannot leave them moved.
    fs::rename(store, store.string() + ".away");
    fs::rename(addressBook, addressBook.string() + ".away");
    fs::create_directories(Host("C:\\Empty Documents"));
    // The trailing backslash must not change the result: an empty folder still gets its one #.doc
    // line, while the Favorites folder, which does not exist, gets none.
    SetShellFolder("Personal", "C:\\Empty Documents\\");
    SetShellFolder("Favorites", "C:\\No Such Folder");

    Recorder messages, addresses, docs, favs;
    backup::CopyMessages(lines_, staging_, messages.Callback(), id, 0);
    backup::CopyAddressBook(lines_, staging_, addresses.Callback());
    backup::CopyMyDocuments(lines_, staging_, docs.Callback());
    backup::CopyFavorites(lines_, staging_, favs.Callback());
    // An identity that exists for no mail client and a key that is absent.
    backup::CopyRules(lines_, staging_, {}, "{00000000-0000-0000-0000-000000000000}", 3);

    fs::rename(store.string() + ".away", store);
    fs::rename(addressBook.string() + ".away", addressBook);
    SetShellFolder("Personal", documents);
    SetShellFolder("Favorites", favorites);

    EXPECT_EQ(messages.Percents(), (std::vector<int>{0, 0, 100}));
    EXPECT_EQ(addresses.Percents(), (std::vector<int>{0, 100}));
    EXPECT_EQ(docs.Percents(), (std::vector<int>{0, 100}));
    EXPECT_EQ(favs.Percents(), (std::vector<int>{0, 100}));
    const std::string absentKey =
        "Identities\\{00000000-0000-0000-0000-000000000000}\\Software\\Microsoft\\Outlook Express\\5.0\\Rules";
    EXPECT_EQ(lines_, (std::vector<std::string>{
                          "#.doc\x03\x03"
                          "16\x03\x03",
                          "3.rul\x03HKEY_CURRENT_USER\\" + absentKey +
                              "\x03{00000000-0000-0000-0000-000000000000}\x03"
                              "3\x03",
                      }));
    // An absent key still yields a dump, made of the two header lines alone.
    EXPECT_EQ(Bytes(hostStaging_ / "3.rul"), "\x04HKEY_CURRENT_USER\r\n\x05" + absentKey + "\r\n");
    EXPECT_EQ(StagedFiles(), (std::vector<std::string>{"3.rul"}));
}

TEST_F(StagingCopies, AnIdentityWithoutUserNameEndsItsLinesWithTheFourthSeparator) {
    const std::string& id = Identity(1);
    const std::string key = "Identities\\" + id;
    std::string userName;
    {
        // Flush and the end of the block come before the routine runs, so it meets the registry
        // without the value. The name is put back right after, ahead of the checks.
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, false));
        userName = registry.ReadString("Username");
        ASSERT_TRUE(registry.DeleteValue("Username"));
        registry.Flush();
    }
    backup::CopySignatures(lines_, staging_, {}, id, 1);
    {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(key, false));
        registry.WriteString("Username", userName);
        registry.Flush();
    }
    ASSERT_EQ(lines_.size(), 1u);
    // With no user name the fifth field is empty, but its separator stays, so the line still
    // splits into five fields.
    EXPECT_EQ(lines_[0], "1.sig\x03HKEY_CURRENT_USER\\" + key +
                             "\\Software\\Microsoft\\Outlook Express\\5.0\\signatures\x03" + id +
                             "\x03"
                             "1\x03");
}

TEST_F(StagingCopies, LinksAndSpecialFilesInAFolderNeitherLoopNorBlock) {
    const fs::path odd = Host("C:\\Odd Documents");
    fs::create_directories(odd / "Inner");
    std::ofstream(odd / "notes.txt") << "plain";
    // A blank sorts before letters, and capitals before small ones, so the walk takes "
    // notes.txt", Inner, notes.txt and then pipe.
    std::ofstream(odd / " notes.txt") << "leading blank";
    std::ofstream(folder_->Path() / "outside.txt") << "outside";
    // Following this link would lead the walk back to where it began, again and again.
    fs::create_directory_symlink(odd, odd / "Inner" / "back to top");
    fs::create_symlink(folder_->Path() / "outside.txt", odd / "Inner" / "linked.txt");
    // Opening a pipe for reading blocks while it has no writer, so the routine has to recognise it
    // before reading.
    ASSERT_EQ(::mkfifo((odd / "pipe").c_str(), 0600), 0);
    const std::string documents = mailenv::GetMyDocumentsFolder();
    SetShellFolder("Personal", "C:\\Odd Documents");

    std::vector<std::pair<std::string, backup::WalkSkip>> skipped;
    // The fourth argument hears of items the walk leaves out, with the path in its Windows form.
    backup::CopyMyDocuments(lines_, staging_, {}, [&](const std::string& path, backup::WalkSkip reason) {
        skipped.emplace_back(path, reason);
    });
    SetShellFolder("Personal", documents);
    fs::remove_all(odd);

    // Links stay links, whatever they lead to: staged as their targets.
    std::vector<std::string> seen;
    for (const IndexEntry& entry : Entries())
        seen.push_back(entry.StagedName + " " + entry.Origin + " " + entry.IdOrAttr);
    // 1040 is 1024, the Windows reparse point attribute, plus 16 for a folder; 1056 is 1024 plus
    // 32. Links take numbers from the same count as files, so notes.txt becomes 3.doc. Two blanks
    // in a row mean an empty origin in the first line and a name that starts with a blank in the
    // second.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "#.doc  16",
                        "0.doc  notes.txt 32",
                        "#.doc Inner 16",
                        "1.link.doc Inner\\back to top 1040",
                        "2.link.doc Inner\\linked.txt 1056",
                        "3.doc notes.txt 32",
                    }));
    EXPECT_EQ(Bytes(hostStaging_ / "0.doc"), "leading blank");
    EXPECT_EQ(Bytes(hostStaging_ / "1.link.doc"), odd.string());
    EXPECT_EQ(Bytes(hostStaging_ / "2.link.doc"), (folder_->Path() / "outside.txt").string());
    EXPECT_EQ(Bytes(hostStaging_ / "3.doc"), "plain");
    EXPECT_EQ(skipped, (std::vector<std::pair<std::string, backup::WalkSkip>>{
                           {"C:\\Odd Documents\\pipe", backup::WalkSkip::NotAFile},
                       }));
}

TEST_F(StagingCopies, StagedCopiesKeepTheSourceTimeAndReplaceLeftovers) {
    const fs::path folder = Host("C:\\Timed Documents");
    fs::create_directories(folder);
    std::ofstream(folder / "old.txt") << "new contents";
    // 400 days back is far enough that the time of copying cannot pass for it.
    const auto sourceTime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(folder / "old.txt", sourceTime);
    // The leftover is longer than the new contents, so a copy written over it without cutting it
    // would leave its tail behind. The attributes set next would stay too if the copy did not
    // reset them.
    std::ofstream(hostStaging_ / "0.doc") << "a longer leftover of an earlier run";
    ASSERT_TRUE(platform::SetHostFileAttributes(hostStaging_ / "0.doc",
                                                platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_SYSTEM));
    const std::string documents = mailenv::GetMyDocumentsFolder();
    SetShellFolder("Personal", "C:\\Timed Documents");

    backup::CopyMyDocuments(lines_, staging_, {});
    SetShellFolder("Personal", documents);
    fs::remove_all(folder);

    EXPECT_EQ(Bytes(hostStaging_ / "0.doc"), "new contents");
    EXPECT_EQ(platform::GetHostFileAttributes(hostStaging_ / "0.doc"), platform::FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(fs::last_write_time(hostStaging_ / "0.doc"), sourceTime);
}

// A file that goes away between the listing and its copy is no longer the
// user's: it is reported and gets no line. One that turns into a folder
// cannot be copied, and the backup must not succeed without it.
TEST_F(StagingCopies, AFileThatChangesBeforeItsCopy) {
    const fs::path folder = Host("C:\\Changing");
    const std::string documents = mailenv::GetMyDocumentsFolder();
    SetShellFolder("Personal", "C:\\Changing");
    const struct {
        const char* name;
        bool becomesFolder;
    } cases[] = {{"vanishes", false}, {"becomes a folder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            testsupport::WriteFile(folder / name, name);
        backup::EmptyFolder(staging_);
        lines_.clear();

        // Once a.txt is staged, b.txt changes before its turn.
        const catalog::ProgressCallback changeNext = [&](const std::string&, int percent) {
            // Of three files, the first gives 33 percent, so b.txt is changed right after a.txt is
            // staged. The two checks on b.txt let the change happen once.
            if (percent > 0 && percent < 100 && fs::exists(folder / "b.txt") && !fs::is_directory(folder / "b.txt")) {
                fs::remove(folder / "b.txt");
                if (c.becomesFolder)
                    fs::create_directory(folder / "b.txt");
            }
            return true;
        };
        std::vector<std::pair<std::string, backup::WalkSkip>> skipped;
        const backup::SkipCallback recordSkip = [&](const std::string& path, backup::WalkSkip reason) {
            skipped.emplace_back(path, reason);
        };
        if (c.becomesFolder) {
            try {
                backup::CopyMyDocuments(lines_, staging_, changeNext, recordSkip);
                // Reached only if the call did not throw.
                ADD_FAILURE() << "a copy that failed went unnoticed";
            } catch (const backup::EStagingError& error) {
                EXPECT_STREQ(error.what(),
                             ("Cannot copy C:\\Changing\\b.txt to " + staging_ + "\\1.doc: Is a directory").c_str());
            }
            EXPECT_TRUE(skipped.empty());
        } else {
            backup::CopyMyDocuments(lines_, staging_, changeNext, recordSkip);
            std::vector<std::string> origins;
            for (const IndexEntry& entry : Entries())
                origins.push_back(entry.StagedName + " " + entry.Origin);
            // b.txt uses up number 1 although it is not staged, so c.txt stays 2.doc.
            EXPECT_EQ(origins, (std::vector<std::string>{"#.doc ", "0.doc a.txt", "2.doc c.txt"}));
            EXPECT_EQ(StagedFiles(), (std::vector<std::string>{"0.doc", "2.doc"}));
            EXPECT_EQ(skipped, (std::vector<std::pair<std::string, backup::WalkSkip>>{
                                   {"C:\\Changing\\b.txt", backup::WalkSkip::Vanished}}));
        }
    }
    SetShellFolder("Personal", documents);
    fs::remove_all(folder);

    // A mailbox that turns into a folder once the store is counted.
    const std::string storeRoot = mailenv::GetIdentityStoreRoot(Identity(0));
    const fs::path store = Host(storeRoot);
    lines_.clear();
    backup::EmptyFolder(staging_);
    int calls = 0;
    const catalog::ProgressCallback replaceInbox = [&](const std::string&, int) {
        // The second call comes when the store has been counted, so Inbox.dbx is on the list as a
        // file and is a folder by the time of its copy.
        if (++calls == 2) {
            fs::rename(store / "Inbox.dbx", store / "Inbox.dbx.away");
            fs::create_directory(store / "Inbox.dbx");
        }
        return true;
    };
    try {
        backup::CopyMessages(lines_, staging_, replaceInbox, Identity(0), 0);
        ADD_FAILURE() << "a mailbox that could not be copied went unnoticed";
    } catch (const backup::EStagingError& error) {
        // Inbox.dbx has the staged number 2, since two names in the sample store sort before it.
        EXPECT_STREQ(error.what(),
                     ("Cannot copy " + storeRoot + "\\Inbox.dbx to " + staging_ + "\\0_2.dbx: Is a directory").c_str());
    }
    // Other tests share the store, so the real mailbox goes back under its name.
    fs::remove(store / "Inbox.dbx");
    fs::rename(store / "Inbox.dbx.away", store / "Inbox.dbx");
}

// Files may grow to a few bytes only while one lives: writing beyond fails as
// on a full disk, for root too.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &kept_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG, "File
        // too large", which the routine can report.
        keptSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered, to 16 bytes. The hard limit stays as it was, so the
        // destructor may raise the soft one again without root's rights.
        const struct rlimit limit = {16, kept_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the signal's handling, so a write in between cannot end the
    // process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &kept_);
        std::signal(SIGXFSZ, keptSignal_);
    }

private:
    struct rlimit kept_;
    void (*keptSignal_)(int);
};

// The staging side failing for real, root or not: files that cannot grow, a
// %TEMP% that did not expand, a staged name taken by a folder. The first file
// of each routine fails the run with a text that names the file and the
// cause, and gets no line.
TEST_F(StagingCopies, AFileThatCannotBeStagedFailsTheRun) {
    const std::string& id = Identity(0);
    const struct {
        const char* firstStaged;
        std::string failure;  // how the text starts: the source copied, or the dump written
        std::function<void(const std::string&)> run;
    } routines[] = {
        {"0_0.dbx", "Cannot copy " + mailenv::GetIdentityStoreRoot(id) + "\\",
         [&](const std::string& staging) { backup::CopyMessages(lines_, staging, {}, id, 0); }},
        {"0.acc", "Cannot write ",
         [&](const std::string& staging) { backup::CopyAccounts(lines_, staging, {}, id, 0); }},
        {"0.rul", "Cannot write ", [&](const std::string& staging) { backup::CopyRules(lines_, staging, {}, id, 0); }},
        {"0.bsl", "Cannot write ",
         [&](const std::string& staging) { backup::CopyBlockedSenders(lines_, staging, {}, id, 0); }},
        {"0.sig", "Cannot write ",
         [&](const std::string& staging) { backup::CopySignatures(lines_, staging, {}, id, 0); }},
        {"0.set", "Cannot write ",
         [&](const std::string& staging) { backup::CopySettings(lines_, staging, {}, id, 0); }},
        {"ab.wab", "Cannot copy " + mailenv::GetAddressBookFile() + " to ",
         [&](const std::string& staging) { backup::CopyAddressBook(lines_, staging, {}); }},
        {"0.doc", "Cannot copy " + mailenv::GetMyDocumentsFolder() + "\\",
         [&](const std::string& staging) { backup::CopyMyDocuments(lines_, staging, {}); }},
        {"0.fav", "Cannot copy " + mailenv::GetFavoritesFolder() + "\\",
         [&](const std::string& staging) { backup::CopyFavorites(lines_, staging, {}); }},
    };
    enum class Way { FilesCannotGrow, TempNotExpanded, FolderInTheWay };
    // A file that cannot grow shows up differently in the two kinds: a copy gives the system's
    // reason, a dump says it was not written in full. The other two ways give the same cause for
    // both.
    const struct {
        const char* name;
        Way way;
        const char* copyCause;
        const char* dumpCause;
    } ways[] = {
        {"files cannot grow", Way::FilesCannotGrow, "File too large", "could not be written in full"},
        {"%TEMP% not expanded", Way::TempNotExpanded, "No such file or directory", "No such file or directory"},
        {"folder in the way", Way::FolderInTheWay, "Is a directory", "Is a directory"},
    };
    for (const auto& way : ways) {
        for (const auto& routine : routines) {
            SCOPED_TRACE(std::string(way.name) + ", " + routine.firstStaged);
            // The unexpanded text is passed on as it stands, and no folder of that name exists.
            const std::string staging = way.way == Way::TempNotExpanded ? "%TEMP%\\QUORVX33" : staging_;
            const fs::path blocked = hostStaging_ / routine.firstStaged;
            if (way.way == Way::FolderInTheWay)
                fs::create_directory(blocked);
            lines_.clear();

            // If nothing is thrown, text stays empty and fails the checks below.
            std::string text;
            try {
                // The limit holds for the whole process, so it covers only the run. Leaving the
                // try block, by a throw as well, ends it before the checks write their output.
                std::optional<FileSizeLimit> limit;
                if (way.way == Way::FilesCannotGrow)
                    limit.emplace();
                routine.run(staging);
            } catch (const backup::EStagingError& error) {
                text = error.what();
            }
            // remove_all accepts a path that is not there, so this serves the ways that put no
            // folder in place as well.
            fs::remove_all(blocked);
            backup::EmptyFolder(staging_);

            // A dump has no source file to name, so its text starts with "Cannot write" and a
            // copy's with "Cannot copy"; the flag picks the cause to expect.
            const bool dump = routine.failure == "Cannot write ";
            EXPECT_EQ(text.rfind(routine.failure, 0), 0u) << text;
            EXPECT_NE(text.find(staging + "\\" + routine.firstStaged + (dump ? ": " : "")), std::string::npos) << text;
            EXPECT_NE(text.find(dump ? way.dumpCause : way.copyCause), std::string::npos) << text;
            // Folder lines written ahead of the first file may remain, so the lines are searched
            // for the failed name and not required to be empty.
            for (const std::string& line : lines_)
                EXPECT_NE(line.rfind(routine.firstStaged, 0), 0u) << line;
        }
    }
}

using testsupport::FileRightsOfNobody;

TEST_F(StagingCopies, AnUnreadableSourceOrUnwritableStagingFolderFailsTheRun) {
    const std::string& id = Identity(0);
    const std::string store = mailenv::GetIdentityStoreRoot(id);
    const std::string documents = mailenv::GetMyDocumentsFolder();
    const std::string addressBook = mailenv::GetAddressBookFile();
    // Read and execute let the folder be listed and entered, but no file can be made in it.
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec;
    const struct {
        const char* name;
        fs::path locked;
        fs::perms permissions;
        std::function<void()> run;
        std::string failure;
    } cases[] = {
        {"unreadable mailbox", Host(store) / "Inbox.dbx", fs::perms::none,
         [&] { backup::CopyMessages(lines_, staging_, {}, id, 0); },
         "Cannot copy " + store + "\\Inbox.dbx to " + staging_ + "\\0_2.dbx: Permission denied"},
        {"unreadable folder in My Documents", Host(documents) / "Letters", fs::perms::none,
         [&] { backup::CopyMyDocuments(lines_, staging_, {}); },
         "Cannot read the folder " + documents + "\\Letters: Permission denied"},
        {"read-only staging folder, a copy", hostStaging_, readOnly,
         [&] { backup::CopyAddressBook(lines_, staging_, {}); },
         "Cannot copy " + addressBook + " to " + staging_ + "\\ab.wab: Permission denied"},
        {"read-only staging folder, a dump", hostStaging_, readOnly,
         [&] { backup::CopyAccounts(lines_, staging_, {}, id, 0); },
         "Cannot write " + staging_ + "\\0.acc: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::perms kept = fs::status(c.locked).permissions();
        fs::permissions(c.locked, c.permissions);
        std::string text;
        try {
            // Permission bits do not hold back root, so the run needs lesser rights to fail. The
            // guard ends with the try block, before the permissions are put back.
            const FileRightsOfNobody nobody(folder_->Path());
            c.run();
        } catch (const backup::EStagingError& error) {
            text = error.what();
        }
        // Restored before the staging folder is emptied, which needs write access to it.
        fs::permissions(c.locked, kept);
        EXPECT_EQ(text, c.failure);
        backup::EmptyFolder(staging_);
    }
}

// Given a problem callback, a source that cannot be read is named with why
// and gets no line, and the routine goes on with the others; a fault of the
// staging folder itself still fails the run.
TEST_F(StagingCopies, AnUnreadableSourceIsNamedAndTheOthersAreStaged) {
    const std::string& id = Identity(0);
    const std::string store = mailenv::GetIdentityStoreRoot(id);
    const std::string documents = mailenv::GetMyDocumentsFolder();
    const std::string addressBook = mailenv::GetAddressBookFile();
    std::vector<catalog::ItemProblem> problems;
    const backup::ProblemCallback report = [&](catalog::ItemProblem problem) { problems.push_back(problem); };
    // The problem callback goes to the general routines, which take the component to stage as
    // their first argument; the calls by component name used above pass none.
    const auto& messages = catalog::Component(catalog::ComponentKind::Messages);
    const auto& myDocuments = catalog::Component(catalog::ComponentKind::MyDocuments);
    const auto& book = catalog::Component(catalog::ComponentKind::AddressBook);
    const struct {
        const char* name;
        fs::path locked;
        std::function<void()> run;
        std::string item;
        std::string reason;
        std::string missing;  // what no line may name
        bool othersStaged;
    } cases[] = {
        {"unreadable mailbox", Host(store) / "Inbox.dbx",
         [&] { backup::CopyMessageStore(messages, lines_, staging_, {}, id, 0, report); }, store + "\\Inbox.dbx",
         "cannot be read: Permission denied", "Inbox.dbx", true},
        {"unreadable document", Host(documents) / "Letters" / "draft.txt",
         [&] { backup::CopyFolderTree(myDocuments, lines_, staging_, {}, {}, report); },
         documents + "\\Letters\\draft.txt", "cannot be read: Permission denied", "draft.txt", true},
        {"unreadable folder in My Documents", Host(documents) / "Letters",
         [&] { backup::CopyFolderTree(myDocuments, lines_, staging_, {}, {}, report); }, documents + "\\Letters",
         "cannot be listed, so nothing in it was saved: Permission denied", "draft.txt", true},
        {"unreadable address book", Host(addressBook),
         [&] { backup::CopySingleFile(book, lines_, staging_, {}, report); }, addressBook,
         "cannot be read: Permission denied", "ab.wab", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines_.clear();
        problems.clear();
        const fs::perms kept = fs::status(c.locked).permissions();
        fs::permissions(c.locked, fs::perms::none);
        {
            const FileRightsOfNobody nobody(folder_->Path());
            EXPECT_NO_THROW(c.run());
        }
        fs::permissions(c.locked, kept);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].Item, c.item);
        EXPECT_EQ(problems[0].Reason, c.reason);
        // For the locked folder Letters this looks for draft.txt, the file inside: the folder's
        // own line is not ruled out.
        for (const std::string& line : lines_)
            EXPECT_EQ(line.find(c.missing), std::string::npos) << line;
        // The address book is a single file, so with it unreadable no line is left; the other
        // components have more to stage.
        EXPECT_EQ(lines_.empty(), !c.othersStaged);
        backup::EmptyFolder(staging_);
    }

    fs::permissions(hostStaging_, fs::perms::owner_read | fs::perms::owner_exec);
    {
        const FileRightsOfNobody nobody(folder_->Path());
        EXPECT_THROW(backup::CopySingleFile(book, lines_, staging_, {}, report), backup::EStagingError);
    }
    // The staging folder gets its rights back so that TearDown can remove it.
    fs::permissions(hostStaging_, fs::perms::owner_all);
}

}  // namespace

namespace {

// A component missing as a whole stages nothing, but is never silent: the
// answer names its path and says why. One that is there, however empty, is
// no gap.
TEST_F(StagingCopies, AComponentMissingAsAWholeSaysWhy) {
    const std::string& id = Identity(0);
    const std::string store = mailenv::GetIdentityStoreRoot(id);
    const std::string documents = mailenv::GetMyDocumentsFolder();
    const std::string addressBook = mailenv::GetAddressBookFile();
    const fs::path hostStore = Host(store);
    const fs::path hostDocuments = Host(documents);
    const fs::path hostAddressBook = Host(addressBook);
    const auto setAside = [](const fs::path& place) { fs::rename(place, place.string() + ".away"); };
    const auto putBack = [](const fs::path& place) {
        // Whatever the case put in place goes first; remove_all takes a link itself and not what
        // it leads to. The rename then finds the path free.
        fs::remove_all(place);
        fs::rename(place.string() + ".away", place);
    };
    const auto stageDocuments = [&] { return backup::CopyMyDocuments(lines_, staging_, {}); };
    const auto stageMessages = [&] { return backup::CopyMessages(lines_, staging_, {}, id, 0); };
    const auto stageAddressBook = [&] { return backup::CopyAddressBook(lines_, staging_, {}); };
    const struct {
        const char* name;
        fs::path place;
        std::function<void()> damage;
        std::function<std::optional<std::string>()> stage;
        // The two cases with an empty folder expect no gap. The text for a message store starts
        // with what the folder is, while the other components begin with the path.
        std::optional<std::string> gap;
    } cases[] = {
        {"My Documents a link to an unmounted disk", hostDocuments,
         [&] { fs::create_symlink("/nonexistent/disk", hostDocuments); }, stageDocuments,
         documents + " is a link to nowhere (/nonexistent/disk)"},
        {"My Documents a link to itself", hostDocuments, [&] { fs::create_symlink(hostDocuments, hostDocuments); },
         stageDocuments, documents + " is a link loop"},
        {"My Documents not there", hostDocuments, [] {}, stageDocuments, documents + " does not exist"},
        {"My Documents a file", hostDocuments, [&] { testsupport::WriteFile(hostDocuments, "x"); }, stageDocuments,
         documents + " is not a folder"},
        {"My Documents unreadable", hostDocuments,
         [&] {
             fs::create_directory(hostDocuments);
             fs::permissions(hostDocuments, fs::perms::none);
         },
         stageDocuments, documents + " cannot be read: Permission denied"},
        {"My Documents empty", hostDocuments, [&] { fs::create_directory(hostDocuments); }, stageDocuments,
         std::nullopt},
        {"the message store a dangling link", hostStore, [&] { fs::create_symlink("/nonexistent/store", hostStore); },
         stageMessages, "the message store folder " + store + " is a link to nowhere (/nonexistent/store)"},
        {"the message store not there", hostStore, [] {}, stageMessages,
         "the message store folder " + store + " does not exist"},
        {"the message store empty", hostStore, [&] { fs::create_directory(hostStore); }, stageMessages, std::nullopt},
        {"the address book not there", hostAddressBook, [] {}, stageAddressBook, addressBook + " does not exist"},
        {"the address book a dangling link", hostAddressBook,
         [&] { fs::create_symlink("/nonexistent/book.wab", hostAddressBook); }, stageAddressBook,
         addressBook + " is a link to nowhere (/nonexistent/book.wab)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setAside(c.place);
        c.damage();
        lines_.clear();
        std::optional<std::string> gap;
        {
            const FileRightsOfNobody nobody(folder_->Path());
            gap = c.stage();
        }
        std::error_code ignored;
        // remove_all needs rights to the locked folder, so they are given back first. In other
        // cases the place may be missing or a dangling link, where this call fails; the error code
        // keeps it from throwing.
        fs::permissions(c.place, fs::perms::owner_all, ignored);
        putBack(c.place);
        EXPECT_EQ(gap, c.gap);
        // An empty My Documents still writes its own #.doc line, but a folder line has no staged
        // file.
        EXPECT_TRUE(StagedFiles().empty());
        backup::EmptyFolder(staging_);
    }
}

}  // namespace
