// Every name a backup accepts comes back from its archive: My Documents is
// backed up by the real backup run, unpacked by the real unpack run and
// restored by the real restore run, and compared name by name, with
// contents, link targets and permissions.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstdio>
#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/cab_compressor.h"
#include "archive/cab_host_path.h"
#include "backup/backup_run.h"
#include "backup/staging_engine_folders.h"
#include "catalog/backup_folder.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "restore/archive_problems.h"
#include "restore/restore_run.h"
#include "support/file_rights_of_nobody.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"
#include "support/whole_backup.h"

namespace {

namespace fs = std::filesystem;

// Each entry below a folder as "file <mode> <contents>", "folder <mode>" or
// "link <target>", links never followed.
std::map<std::string, std::string> Describe(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // The iterator does not enter linked folders by default, so a link is one entry and a link to
    // a parent folder cannot make the walk endless. The root itself is not in the result.
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        // lstat describes the link and not its target, so a link to nowhere gets an entry too.
        struct stat info;
        EXPECT_EQ(::lstat(entry->path().c_str(), &info), 0);
        char mode[8];
        // The mask keeps the nine permission bits with setuid, setgid and sticky, and drops the
        // file type: a plain file of mode 0100640 is printed as 0640.
        std::snprintf(mode, sizeof mode, "%04o", info.st_mode & 07777);
        const std::string relative = entry->path().lexically_relative(root).string();
        if (S_ISLNK(info.st_mode))
            tree[relative] = "link " + fs::read_symlink(entry->path()).string();
        else if (S_ISDIR(info.st_mode))
            tree[relative] = std::string("folder ") + mode;
        else
            tree[relative] = std::string("file ") + mode + " " + testsupport::ReadFile(entry->path());
    }
    return tree;
}

// Gives a test its own prefix, and the steps to back up My Documents and restore it. A test fills
// Documents(), calls BackUpMyDocuments, empties or changes the folder, then calls Restore and
// compares the tree. GoogleTest makes a new fixture object for each test, so no prefix is shared.
class NameRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        // With umask 027 a file created as 0666 gets 0640 and a folder created as 0777 gets 0750,
        // the modes the tests expect. The umask belongs to the whole process, so TearDown puts the
        // old one back. The prefix is a member and is built earlier, still under the old umask.
        previousUmask_ = ::umask(027);
        fs::create_directories(Documents());
        // The backup root is kept outside the fixture, so it is reset both before and after a test
        // and no setting passes from one to the next.
        catalog::SetBackupRoot("");
    }
    void TearDown() override {
        catalog::SetBackupRoot("");
        ::umask(previousUmask_);
    }

    fs::path Documents() const { return prefix_.DriveC() / "users" / "me" / "Documents"; }

    // The real backup run of My Documents alone; the archive's Windows path.
    std::string BackUpMyDocuments(std::vector<std::string>& gaps,
                                  backup::BackupOutcome expected = backup::BackupOutcome::Completed,
                                  std::uint32_t maxEntrySize = archive::kLargestEntry,
                                  std::function<void(const std::string&)> onSourceRead = {}) {
        // The order of declaration matters: run refers to the compressor and is destroyed before
        // owner, the object the compressor is given to.
        QObject owner;
        auto* compressor = new archive::TCabCompressor(&owner);
        compressor->Loaded();
        compressor->OnSourceRead = std::move(onSourceRead);
        // The callbacks return fixed values at once, so the run waits for no user.
        backup::BackupRun run(*compressor,
                              {[](const std::string&, int) { return true; }, [](int) {}, [] { return false; }}, {});
        run.MaxEntrySize = maxEntrySize;
        const std::vector<backup::BackupTreeNode> selection{
            {true, {}, {}, {{true, catalog::ComponentKind::MyDocuments, {}, {}}}}};
        const backup::BackupOutcome outcome = run.Execute(selection, "17-12-2026 12-00-00.qvx");
        // A wrong outcome is reported but does not end the helper: the problems and the path are
        // still handed back, so callers that need an archive assert that the path is not empty.
        EXPECT_EQ(outcome, expected) << run.Error();
        // Whatever the caller's vector held is dropped, so it holds the problems of this run
        // alone.
        gaps.clear();
        for (const catalog::ItemProblem& problem : run.Problems())
            gaps.push_back(backup::ProblemLine(problem));
        return run.ArchivePath();
    }

    // The real unpack into the staging folder, then the restore of everything
    // its index offers; unpacked, if given, sees the staging folder between
    // the two.
    restore::RestoreRunResult Restore(const std::string& archive,
                                      const std::function<void(const fs::path&)>& unpacked = {}) {
        // The staging folder is the source of the restore, so it has to stay until RestoreAll has
        // returned. The hook runs after the plan has been read from the index: harm it does to
        // staged files meets the restore and leaves the plan as it was.
        const std::string staging = backup::PrepareStagingFolder();
        EXPECT_EQ(testsupport::UnpackAsRestore(archive, staging), "");
        const testsupport::IndexPlan plan = testsupport::PlanFromIndex(staging);
        if (unpacked)
            unpacked(platform::ToHostPath(staging));
        restore::RestoreRunResult result = restore::RestoreAll(plan.Roots, plan.Mappings, staging, {});
        backup::RemoveStagingFolder();
        return result;
    }

    testsupport::HandMadePrefix prefix_{testsupport::kUserWithDocumentsAndFavorites};
    mode_t previousUmask_ = 0;
};

TEST_F(NameRoundTrip, EveryNameLinkAndPermissionComesBack) {
    // This file lies outside My Documents, and a link in there points to it. Its mode 0600 differs
    // from the 0640 that the umask gives, so a restore that wrote through the link would show in
    // the contents or in the mode.
    const fs::path outside = prefix_.Folder() / "outside.txt";
    testsupport::WriteFile(outside, "not to be written");
    fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write);

    // The odd folder has no call of its own: writing the file inside it creates it, with 0750 from
    // the umask.
    std::map<std::string, std::string> expected{{"Odd:folder\\name", "folder 0750"}};
    const auto file = [&](const std::string& relative, const std::string& contents) {
        testsupport::WriteFile(Documents() / relative, contents);
        fs::permissions(Documents() / relative, fs::perms::owner_read | fs::perms::owner_write);
        expected[relative] = "file 0640 " + contents;
    };
    for (int number = 0; number < 20; ++number)
        file("ordinary " + std::to_string(number) + ".txt", "ordinary " + std::to_string(number));
    file("colon:star*q?.txt", "forbidden on Windows");
    file("<\"pipe|quote\">", "more of them");
    file("tab\there.txt", "a tab");
    file("new\nline.txt", "a newline");
    file("back\\slash.txt", "a backslash");
    // 3A is the hex code of the colon, so decoding this name without having escaped it first would
    // turn it into a different one.
    file("escape :3A look-alike.txt", "the escape itself");
    // A lone E9 byte is not valid UTF-8. In the literal, the t and the dot also end the hex
    // escapes; a hex digit there would be read as part of the byte.
    file("latin1 \xe9t\xe9.txt", "not UTF-8");
    file("Odd:folder\\name/inner\tfile.txt", "inside an odd folder");
    file("read only.txt", "read-only");
    // This has to follow the call of file, which sets a mode and an expected entry that are both
    // replaced here.
    fs::permissions(Documents() / "read only.txt", fs::perms::owner_read | fs::perms::group_read);
    expected["read only.txt"] = "file 0440 read-only";
    // The targets are a file, an absolute path outside, a folder, a path that does not exist and a
    // way up. From inside the odd folder, ../../.. leads past Documents and me to users, a folder
    // that contains the link itself, so a backup that followed it would come round to it again.
    const std::vector<std::pair<std::string, std::string>> links{
        {"to ordinary", "ordinary 0.txt"},           {"to outside", outside.string()},
        {"to a folder", "Odd:folder\\name"},         {"to nowhere", "nowhere/at all"},
        {"Odd:folder\\name/up and out", "../../.."},
    };
    for (const auto& [name, target] : links) {
        fs::create_symlink(target, Documents() / name);
        expected[name] = "link " + target;
    }

    std::vector<std::string> gaps;
    const std::string archive = BackUpMyDocuments(gaps);
    EXPECT_TRUE(gaps.empty());
    fs::remove_all(Documents());
    // The restore has to replace the folder and not merge into it: this file is not in the
    // expected tree, and comparing whole maps fails on an extra entry as well as on a lost one.
    testsupport::WriteFile(Documents() / "made after the backup.txt", "goes");

    const restore::RestoreRunResult result = Restore(archive);

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    EXPECT_EQ(Describe(Documents()), expected);
    // Describe leaves out the root, so the mode of My Documents itself is checked here.
    struct stat info;
    ASSERT_EQ(::stat(Documents().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    EXPECT_EQ(testsupport::ReadFile(outside), "not to be written");
    EXPECT_EQ(fs::status(outside).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// What no archive can hold is named when the backup ends, not found missing
// at restore time; the rest of the folder is backed up and restored.
TEST_F(NameRoundTrip, WhatCannotBeStoredIsNamedByTheBackup) {
    testsupport::WriteFile(Documents() / "before.txt", "before");
    // Opening a pipe to read waits for a writer, and there is none here, so a backup that tried to
    // read it would hang.
    ASSERT_EQ(::mkfifo((Documents() / "a pipe").c_str(), 0600), 0);
    testsupport::WriteFile(Documents() / "then.txt", "then");

    std::vector<std::string> gaps;
    const std::string archive = BackUpMyDocuments(gaps, backup::BackupOutcome::CompletedWithProblems);
    EXPECT_EQ(gaps, (std::vector<std::string>{"C:\\users\\me\\Documents\\a pipe: a pipe, a device or a socket "
                                              "cannot be backed up"}));
    fs::remove_all(Documents());

    const restore::RestoreRunResult result = Restore(archive);

    // The gap was reported by the backup; the restore of what the archive does hold still counts
    // as a full success.
    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    EXPECT_EQ(Describe(Documents()),
              (std::map<std::string, std::string>{{"before.txt", "file 0640 before"}, {"then.txt", "file 0640 then"}}));
}

// A My Documents of empty folders alone still makes an archive, and its
// folders come back from it.
TEST_F(NameRoundTrip, FoldersWithoutAFileComeBack) {
    fs::create_directories(Documents() / "Empty" / "Deeper");
    // The tree is recorded before the folder is deleted, with one entry for Empty and one for
    // Empty/Deeper.
    const std::map<std::string, std::string> expected = Describe(Documents());

    std::vector<std::string> gaps;
    const std::string archive = BackUpMyDocuments(gaps);
    fs::remove_all(Documents());
    const restore::RestoreRunResult result = Restore(archive);

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    EXPECT_EQ(Describe(Documents()), expected);
}

// A file larger than one cabinet entry may hold goes into the archive in
// pieces and comes back whole, beside the files around it.
TEST_F(NameRoundTrip, AFileInPiecesComesBackWhole) {
    std::string large;
    for (int line = 0; large.size() < 5 * 1024 * 1024 / 2; ++line)
        large += "line " + std::to_string(line * 7919 % 100003) + " of a large document\n";
    testsupport::WriteFile(Documents() / "large.doc", large);
    testsupport::WriteFile(Documents() / "small.txt", "small");

    std::vector<std::string> problems;
    const std::string archive = BackUpMyDocuments(problems, backup::BackupOutcome::Completed, 1024 * 1024);
    ASSERT_FALSE(archive.empty());
    fs::remove_all(Documents());
    const restore::RestoreRunResult result = Restore(archive);

    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    ASSERT_TRUE(fs::exists(Documents() / "large.doc"));
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of more than 2 MB.
    EXPECT_TRUE(testsupport::ReadFile(Documents() / "large.doc") == large);
    EXPECT_EQ(testsupport::ReadFile(Documents() / "small.txt"), "small");
    // The joined file has to carry the mode of the source, 0640 from the umask, and not one left
    // over from its pieces.
    EXPECT_EQ(fs::status(Documents() / "large.doc").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A file whose pieces cannot all be joined is not restored: My Documents
// stays as it was, never with the file cut short in it.
TEST_F(NameRoundTrip, AFileWhosePiecesCannotBeJoinedLeavesMyDocumentsAsItWas) {
    std::string large;
    for (int line = 0; large.size() < 5 * 1024 * 1024 / 2; ++line)
        large += "line " + std::to_string(line * 7919 % 100003) + " of a large document\n";
    testsupport::WriteFile(Documents() / "large.doc", large);
    std::vector<std::string> problems;
    const std::string archive = BackUpMyDocuments(problems, backup::BackupOutcome::Completed, 1024 * 1024);
    ASSERT_FALSE(archive.empty());

    // The second of three pieces, in the staging folder.
    const auto secondPiece = [](const fs::path& staging) {
        // A folder is listed in no fixed order, but the backup holds one large file, so there is
        // just one second piece to find. If there is none, the failure is recorded and the empty
        // path returned.
        for (const auto& entry : fs::directory_iterator(staging))
            if (entry.path().extension() == ".002")
                return entry.path();
        ADD_FAILURE() << "no second piece in " << staging;
        return fs::path();
    };
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> faults{
        {"unreadable", [&](const fs::path& staging) { fs::permissions(secondPiece(staging), fs::perms::none); }},
        {"missing", [&](const fs::path& staging) { fs::remove(secondPiece(staging)); }},
    };
    // One archive serves both faults, as the harm is done to the staged copy and Restore unpacks
    // the archive anew each time.
    for (const auto& [fault, harm] : faults) {
        SCOPED_TRACE(fault);
        fs::remove_all(Documents());
        // The user's file has the same name but other contents than the one in the archive, so an
        // untouched file cannot be mistaken for a restored one.
        testsupport::WriteFile(Documents() / "large.doc", "the user's own");
        restore::RestoreRunResult result;
        {
            // Root can read a file whatever its mode, so taking the permissions away would be no
            // fault in a test run as root. The guard covers the restore alone and ends before the
            // results are checked.
            const testsupport::FileRightsOfNobody nobody(prefix_.Folder());
            result = Restore(archive, harm);
        }
        EXPECT_NE(result.Outcome, platform::mrOk);
        EXPECT_EQ(Describe(Documents()), (std::map<std::string, std::string>{{"large.doc", "file 0640 the user's own"}}));
        // This stops the test if the list is empty, as front() below needs an item.
        ASSERT_EQ(result.FailedItems.size(), 1u);
        EXPECT_NE(result.FailedItems.front().find("large.doc"), std::string::npos) << result.FailedItems.front();
        EXPECT_NE(result.FailedItems.front().find(".002"), std::string::npos) << result.FailedItems.front();
    }
}

// Files are packed from their place, never copied into the staging folder
// first. One that changes while it is read is read again and packed as it
// stands then; one that keeps changing is named, never packed torn.
TEST_F(NameRoundTrip, AFileChangingWhileReadIsReadAgainOrNamed) {
    const fs::path growing = Documents() / "changing.txt";
    // Both rounds use the same names, so the folder is emptied first. The first round changes the
    // file during one read, the second during every read of it.
    for (const bool keepsChanging : {false, true}) {
        SCOPED_TRACE(keepsChanging ? "keeps changing" : "changes once");
        fs::remove_all(Documents());
        testsupport::WriteFile(Documents() / "still.txt", "still");
        testsupport::WriteFile(growing, "first");
        int changes = 0;
        bool staged = false;
        std::vector<std::string> problems;
        const std::string archive = BackUpMyDocuments(
            problems,
            keepsChanging ? backup::BackupOutcome::CompletedWithProblems : backup::BackupOutcome::Completed,
            archive::kLargestEntry, [&](const std::string& fullPath) {
                const fs::path staging = platform::ToHostPath(backup::StagingFolderPath());
                for (const auto& entry : fs::directory_iterator(staging))
                    if (entry.path().extension() == ".doc")
                        staged = true;
                if (archive::FileNamePart(fullPath) != growing.filename().string() || (changes > 0 && !keepsChanging))
                    return;
                // The file starts with 5 bytes, then goes to 9, 4, 9 and so on, so no write leaves
                // the size as it was.
                ++changes;
                // A new size each time, so a change is seen whatever the clock's grain.
                testsupport::WriteFile(growing, std::string(changes % 2 == 1 ? 9 : 4, 'a'));
            });
        EXPECT_FALSE(staged) << "a file was copied or linked into the staging folder";
        ASSERT_FALSE(archive.empty());
        if (keepsChanging) {
            // The file is rewritten on each try, so three tries make at least three changes, and
            // the problem line names the same number.
            EXPECT_GE(changes, 3);
            EXPECT_EQ(problems, std::vector<std::string>{"C:\\users\\me\\Documents\\changing.txt: kept "
                                                         "changing while it was read (3 time(s))"});
            const auto listed = restore::ReadArchiveProblems(platform::ToHostPath(archive));
            ASSERT_TRUE(listed);
            EXPECT_EQ(listed->size(), 1u);
        } else {
            // The second read finds the file at rest: the callback returns early and the count
            // stays at 1.
            EXPECT_EQ(changes, 1);
            EXPECT_TRUE(problems.empty());
        }
        // The contents are read before the folder is deleted. In the first round they are the nine
        // letters written during the first read, and the archive has to hold these and not the
        // word first.
        const std::string now = testsupport::ReadFile(growing);
        fs::remove_all(Documents());
        const restore::RestoreRunResult result = Restore(archive);
        EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
        std::map<std::string, std::string> expected{{"still.txt", "file 0640 still"}};
        if (!keepsChanging)
            expected["changing.txt"] = "file 0640 " + now;
        EXPECT_EQ(Describe(Documents()), expected);
    }
}

// The entries of a cabinet in their order, as cabextract lists them.
std::vector<std::string> CabinetEntries(const fs::path& cabinet) {
    std::vector<std::string> names;
    // If no listing can be had, the result is empty, so callers check for that before they use an
    // entry.
    FILE* listing = ::popen(("cabextract -l '" + cabinet.string() + "'").c_str(), "r");
    if (!listing)
        return names;
    char line[4096];
    while (std::fgets(line, sizeof line, listing)) {
        const std::string text = line;
        // The name follows the last bar; the heading has bars as well and is told apart by its
        // words. With the bar at 30 and the last character of the name at 41, the name starts at
        // 33 and is 41 - 30 - 2 = 9 long, without the line end.
        const std::size_t bar = text.rfind(" | ");
        if (bar != std::string::npos && text.find("File size") == std::string::npos)
            names.push_back(text.substr(bar + 3, text.find_last_not_of("\r\n") - bar - 2));
    }
    ::pclose(listing);
    return names;
}

// A file that cannot be read no longer fails the backup: it is named with
// why, the archive lists it in problems.txt after every other entry, and
// everything else comes back from it.
TEST_F(NameRoundTrip, AnUnreadableFileIsNamedAndEverythingElseRestores) {
    testsupport::WriteFile(Documents() / "before.txt", "before");
    testsupport::WriteFile(Documents() / "locked.doc", "not for nobody");
    testsupport::WriteFile(Documents() / "then.txt", "then");
    fs::permissions(Documents() / "locked.doc", fs::perms::none);

    std::vector<std::string> problems;
    std::string archive;
    {
        // The guard has to be in force while the backup reads, or a run as root would read the
        // locked file in spite of its mode. It ends with the block, before the folder is deleted
        // and restored.
        const testsupport::FileRightsOfNobody nobody(prefix_.Folder());
        archive = BackUpMyDocuments(problems, backup::BackupOutcome::CompletedWithProblems);
    }
    const std::string locked = "C:\\users\\me\\Documents\\locked.doc";
    EXPECT_EQ(problems, std::vector<std::string>{locked + ": cannot be read: Permission denied"});
    ASSERT_FALSE(archive.empty());
    const fs::path cabinet = platform::ToHostPath(archive);
    // The problem has to be found in the archive itself, with the same path and reason that the
    // run reported, as whoever restores it later has no other record.
    const auto listed = restore::ReadArchiveProblems(cabinet);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().Item, locked);
    EXPECT_EQ(listed->front().Reason, "cannot be read: Permission denied");
    const std::vector<std::string> entries = CabinetEntries(cabinet);
    ASSERT_FALSE(entries.empty());
    // The last source file may still fail to be read, so the list can be complete only after the
    // others.
    EXPECT_EQ(entries.back(), catalog::kProblemsFileName);

    fs::remove_all(Documents());
    const restore::RestoreRunResult result = Restore(archive);
    EXPECT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);
    EXPECT_EQ(Describe(Documents()),
              (std::map<std::string, std::string>{{"before.txt", "file 0640 before"}, {"then.txt", "file 0640 then"}}));
}

}  // namespace

// The test has its own main because the Qt application object has to exist before the tests run
// and last until they end. It keeps a reference to argc, which therefore has to live as long;
// InitGoogleTest then takes its own options out of the arguments.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
