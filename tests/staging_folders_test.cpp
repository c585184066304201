/*
 * Runs the staging folder, folder deletion and backup folder code on a hand-made prefix and checks
 * the outcome on the host's disk. The code under test gets Windows paths, while the checks look at
 * the same places through host paths below root_. SetUp maps D: and writes both hives before a
 * test body runs, because the temporary folder and My Documents come from the user hive. From the
 * prefix's drives, outside_ is reached only through links a test makes, so a deletion that follows
 * one shows up there.
 */
#include "backup/staging_engine_folders.h"
#include "catalog/backup_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "mailenv/user_profiles.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/registry/registry.h"
#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"
#include "support/wine_prefix_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A small prefix written by hand: drives C: and D:, TEMP in the user's
// environment, My Documents in Shell Folders.
class StagingFolders : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = prefix_.Root();
        outside_ = prefix_.Folder() / "outside";
        fs::create_directories(root_ / "drive_c" / "users" / "anna" / "Documents");
        fs::create_directories(root_ / "drive_d");
        fs::create_directories(outside_);
        prefix_.MapDevice("d:", "../drive_d");
        prefix_.WriteHive(
            testsupport::Hive::User,
            "[Environment] 1700000000\n"
            "\"TEMP\"=\"C:\\\\users\\\\anna\\\\Temp\"\n\n"
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
            "\"Personal\"=\"C:\\\\users\\\\anna\\\\Documents\"\n");
        prefix_.WriteHive(testsupport::Hive::Machine, "");
    }

    fs::path Host(const char* relative) const { return root_ / relative; }

    static void WriteFile(const fs::path& path, const std::string& text = "data") {
        std::ofstream(path, std::ios::binary) << text;
    }
    static void MakeReadOnly(const fs::path& path) {
        fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    static void SetPersonal(const std::string& value) {
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kShellFolders, false));
        registry.WriteString("Personal", value);
        registry.Flush();
    }

    testsupport::HandMadePrefix prefix_;
    fs::path root_;
    fs::path outside_;
};

TEST_F(StagingFolders, PrepareCreatesTheFolderInTempAndEmptiesItOfFiles) {
    EXPECT_EQ(backup::StagingFolderPath(), "C:\\users\\anna\\Temp\\QUORVX33");
    EXPECT_EQ(backup::PrepareStagingFolder(), "C:\\users\\anna\\Temp\\QUORVX33");
    const fs::path staging = Host("drive_c/users/anna/Temp/QUORVX33");
    ASSERT_TRUE(fs::is_directory(staging));

    WriteFile(staging / "0_0.dbx");
    WriteFile(staging / "index.txt");
    WriteFile(staging / "1.doc");
    // Read-only, hidden and system files must go as well, so emptying may not pass over a file for
    // its attributes.
    MakeReadOnly(staging / "1.doc");
    ASSERT_TRUE(platform::SetFileAttributes("C:\\users\\anna\\Temp\\QUORVX33\\index.txt",
                                            platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_SYSTEM));
    fs::create_directory(staging / "left");
    WriteFile(staging / "left" / "inner.txt");

    EXPECT_EQ(backup::PrepareStagingFolder(), "C:\\users\\anna\\Temp\\QUORVX33");
    EXPECT_FALSE(fs::exists(staging / "0_0.dbx"));
    EXPECT_FALSE(fs::exists(staging / "index.txt"));
    EXPECT_FALSE(fs::exists(staging / "1.doc"));
    EXPECT_TRUE(fs::exists(staging / "left" / "inner.txt"));

    // A folder that still holds something stays, silently.
    backup::RemoveStagingFolder();
    EXPECT_TRUE(fs::exists(staging / "left" / "inner.txt"));
    fs::remove_all(staging / "left");
    // Files alone do not keep the folder: 2.doc is deleted with it, whereas the subfolder blocked
    // the removal above.
    WriteFile(staging / "2.doc");
    backup::RemoveStagingFolder();
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(fs::is_directory(Host("drive_c/users/anna/Temp")));
    // The folder is gone by now; another removal must do nothing and not throw.
    backup::RemoveStagingFolder();
}

TEST_F(StagingFolders, EmptyFolderLeavesSubFoldersAndWhatLinksPointTo) {
    const fs::path target = Host("drive_c/Scratch");
    fs::create_directories(target / "sub");
    WriteFile(target / "a.txt");
    WriteFile(target / "sub" / "b.txt");
    WriteFile(outside_ / "kept.txt");
    MakeReadOnly(outside_ / "kept.txt");
    fs::create_symlink(outside_ / "kept.txt", target / "link.txt");
    fs::create_directory_symlink(outside_, target / "linked folder");

    backup::EmptyFolder("C:\\Scratch\\");

    EXPECT_FALSE(fs::exists(target / "a.txt"));
    EXPECT_FALSE(fs::is_symlink(target / "link.txt"));
    EXPECT_TRUE(fs::exists(target / "sub" / "b.txt"));
    EXPECT_FALSE(fs::is_symlink(target / "linked folder"));
    EXPECT_TRUE(fs::is_directory(outside_));
    EXPECT_TRUE(fs::exists(outside_ / "kept.txt"));
    // Changing permissions follows links, so clearing read-only on link.txt before deleting it
    // would alter kept.txt instead. value_or(0) turns a failed lookup into a failed check.
    EXPECT_EQ(platform::GetHostFileAttributes(outside_ / "kept.txt").value_or(0) & platform::FILE_ATTRIBUTE_READONLY,
              platform::FILE_ATTRIBUTE_READONLY);
}

TEST_F(StagingFolders, DeleteFolderTreeRemovesEverythingInsideButNothingOutside) {
    const fs::path target = Host("drive_c/users/anna/Documents");
    fs::create_directories(target / "Letters" / "2007" / "deep");
    fs::create_directories(target / "Empty");
    WriteFile(target / "top.txt");
    // Differs from top.txt only by its leading space: a trimmed name would lead to the other file
    // and leave this one behind.
    WriteFile(target / " top.txt");
    WriteFile(target / "Letters" / "read only.txt");
    MakeReadOnly(target / "Letters" / "read only.txt");
    WriteFile(target / "Letters" / "2007" / "deep" / "\xd0\xbf\xd0\xb8\xd1\x81\xd1\x8c\xd0\xbc\xd0\xbe.txt");
    WriteFile(target / ".hidden");
    ASSERT_TRUE(platform::SetFileAttributes(
        "C:\\users\\anna\\Documents\\top.txt",
        platform::FILE_ATTRIBUTE_HIDDEN | platform::FILE_ATTRIBUTE_SYSTEM | platform::FILE_ATTRIBUTE_READONLY));
    // Unless run as root, nothing can be removed from a folder without write permission, so the
    // deletion has to restore it first. For the same reason this follows the creation of the
    // folder's content.
    MakeReadOnly(target / "Letters" / "2007");

    fs::create_directories(outside_ / "precious");
    WriteFile(outside_ / "precious" / "keep.txt");
    WriteFile(outside_ / "keep-ro.txt");
    MakeReadOnly(outside_ / "keep-ro.txt");
    fs::create_directory_symlink(outside_ / "precious", target / "Letters" / "link to precious");
    fs::create_symlink(outside_ / "keep-ro.txt", target / "link to file.txt");
    // Points back to the folder being deleted, so a walk that follows links would come round to
    // its start again.
    fs::create_directory_symlink(target, target / "Letters" / "loop");

    // The letter case differs from users/anna on the host, so the path must be matched without
    // regard to case.
    backup::DeleteFolderTree("C:\\Users\\ANNA\\Documents");

    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_directory(Host("drive_c/users/anna")));
    EXPECT_TRUE(fs::exists(outside_ / "precious" / "keep.txt"));
    EXPECT_EQ(platform::GetHostFileAttributes(outside_ / "keep-ro.txt").value_or(0) & platform::FILE_ATTRIBUTE_READONLY,
              platform::FILE_ATTRIBUTE_READONLY);

    // The folder no longer exists, and an empty path names none: both calls must leave the parent
    // alone.
    backup::DeleteFolderTree("C:\\users\\anna\\Documents");
    backup::DeleteFolderTree("");
    EXPECT_TRUE(fs::is_directory(Host("drive_c/users/anna")));
}

TEST_F(StagingFolders, DefaultBackupFolderSitsBesideMyDocuments) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\users\\anna\\Documents", "C:\\users\\anna\\Quorvex Backups"},
        {"C:\\users\\anna\\Documents\\", "C:\\users\\anna\\Quorvex Backups"},
        {"D:\\Data\\My Documents", "D:\\Data\\Quorvex Backups"},
        {"D:\\Docs", "D:\\Quorvex Backups"},
        {"D:\\", "C:\\Quorvex Backups"},
        {"D:", "C:\\Quorvex Backups"},
        {"", "C:\\Quorvex Backups"},
    };
    for (const auto& [personal, expected] : cases) {
        SetPersonal(personal);
        EXPECT_EQ(catalog::GetDefaultBackupFolder(), expected) << personal;
    }
}

TEST_F(StagingFolders, BackupFolderFollowsTheRootAndIsCachedUntilItChanges) {
    EXPECT_EQ(catalog::SetBackupRoot(""), "C:\\users\\anna\\Quorvex Backups");
    EXPECT_TRUE(fs::is_directory(Host("drive_c/users/anna/Quorvex Backups")));

    // GetBackupFolder keeps the cached path although My Documents has moved; the next
    // SetBackupRoot works it out again.
    SetPersonal("D:\\Elsewhere\\Documents");
    EXPECT_EQ(catalog::GetBackupFolder(), "C:\\users\\anna\\Quorvex Backups");
    EXPECT_EQ(catalog::SetBackupRoot(""), "D:\\Elsewhere\\Quorvex Backups");
    EXPECT_FALSE(fs::exists(Host("drive_d/Elsewhere"))) << "only one level is created";

    const std::string account = mailenv::Users().Current().AccountName;
    // An empty name would let the folder check below pass on D:\Archive itself.
    ASSERT_FALSE(account.empty());
    fs::create_directories(Host("drive_d/Archive"));
    EXPECT_EQ(catalog::SetBackupRoot("D:\\Archive"), "D:\\Archive\\" + account);
    EXPECT_TRUE(fs::is_directory(Host("drive_d/Archive") / account));
    EXPECT_EQ(catalog::SetBackupRoot(" D:\\Archive\\ "), "D:\\Archive\\" + account);
    EXPECT_EQ(catalog::GetBackupFolder(), "D:\\Archive\\" + account);

    // The path is returned even though its root is absent and nothing could be created.
    EXPECT_EQ(catalog::SetBackupRoot("D:\\Missing\\Root"), "D:\\Missing\\Root\\" + account);
    EXPECT_FALSE(fs::exists(Host("drive_d/Missing")));
    // The chosen root is shared by the whole process and would outlast this prefix.
    catalog::SetBackupRoot("");
}

TEST_F(StagingFolders, AnErrorWhileWorkingOutTheFolderFallsBackToCBackups) {
    // The signature stays valid while the section header lacks its closing bracket, so it is the
    // body that cannot be parsed. The temporary stream closes at the end of the statement, before
    // the hive is read.
    std::ofstream(root_ / "user.reg", std::ios::trunc)
        << testsupport::HiveSignature() + "\n[Unterminated\n\"x\"=garbage\n";
    EXPECT_EQ(catalog::SetBackupRoot(""), "C:\\Backups");
    EXPECT_TRUE(fs::is_directory(Host("drive_c/Backups")));
}

}  // namespace
