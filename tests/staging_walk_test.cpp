#include "backup/staging_engine.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "catalog/backup_index.h"
#include "mailenv/identities.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "support/sample_environment.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

namespace {

namespace fs = std::filesystem;
using backup::WalkSkip;
using Skipped = std::vector<std::pair<std::string, WalkSkip>>;

// A prefix laid out as wineboot lays it out: the prefix lives in the user's
// home folder (as ~/.wine does), its dosdevices\z: leads to /, and
// My Documents and Desktop are links to the home folder itself. The home
// also holds the backup folder, the staging folder, a link to /, a link to
// one of its own folders, a link to a file and a pipe; the links are kept as
// links, never followed.
class StagingWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = new testsupport::TemporaryFolder;
        const fs::path home = home_->Path();
        const testsupport::CommandOutput made = testsupport::MakeSampleEnvironment(home / ".wine");
        ASSERT_EQ(made.exitCode, 0) << made.text;
        platform::SetCurrentPrefix(home / ".wine");
        ASSERT_TRUE(fs::is_symlink(home / ".wine" / "dosdevices" / "z:"));

        documents_ = mailenv::GetMyDocumentsFolder();
        const fs::path profile = platform::ToHostPath(documents_).parent_path();
        fs::remove_all(profile / "Documents");
        fs::remove_all(profile / "Desktop");
        fs::create_directory_symlink(home, profile / "Documents");
        fs::create_directory_symlink(home, profile / "Desktop");

        testsupport::WriteFile(home / "notes.txt", "notes");
        testsupport::WriteFile(home / "Letters" / "to the bank.txt", "Dear Sirs");
        fs::create_directory_symlink(home / "Letters", home / "Shortcut to Letters");
        fs::create_directory_symlink("/", home / "root");
        fs::create_symlink(home / "Letters" / "to the bank.txt", home / "linked.txt");
        ASSERT_EQ(::mkfifo((home / "pipe").c_str(), 0600), 0);
        fs::create_directories(home / "Quorvex Backups");
        fs::create_directories(home / "Temp" / "QUORVX33");
    }
    static void TearDownTestSuite() {
        catalog::SetBackupRoot("");
        delete home_;
    }

    void SetUp() override {
        const fs::path home = home_->Path();
        backupFolder_ = catalog::SetBackupRoot(Windows(home / "Quorvex Backups"));
        testsupport::WriteFile(platform::ToHostPath(backupFolder_) / "01-03-2024 10-00-00.qvx", "an older archive");
        staging_ = Windows(home / "Temp" / "QUORVX33");
    }
    void TearDown() override { backup::EmptyFolder(staging_); }

    static std::string Windows(const fs::path& hostPath) { return platform::ToWindowsPath(hostPath).value(); }
    static std::string Document(const std::string& relative) { return documents_ + "\\" + relative; }

    // The index lines as "<staged name> <relative path>".
    std::vector<std::string> Staged() const {
        std::vector<std::string> staged;
        for (const std::string& line : lines_) {
            const catalog::IndexEntry entry = catalog::ParseIndexLine(line);
            staged.push_back(entry.StagedName + " " + entry.Origin);
        }
        return staged;
    }

    backup::SkipCallback Recorder() {
        return [this](const std::string& path, WalkSkip reason) { skipped_.emplace_back(path, reason); };
    }

    // What the walk of the home stages, and what it leaves out.
    static std::vector<std::string> HomeStaged() {
        return {
            "#.doc ",
            "#.doc Letters",
            "0.doc Letters\\to the bank.txt",
            "#.doc Quorvex Backups",
            "1.link.doc Shortcut to Letters",
            "#.doc Temp",
            "2.link.doc linked.txt",
            "3.doc notes.txt",
            "4.link.doc root",
        };
    }
    Skipped HomeSkipped() const {
        const std::string account = backupFolder_.substr(backupFolder_.rfind('\\') + 1);
        return {
            {Document(".wine"), WalkSkip::ProgramFolder},
            {Document("Quorvex Backups\\" + account), WalkSkip::ProgramFolder},
            {Document("Temp\\QUORVX33"), WalkSkip::ProgramFolder},
            {Document("pipe"), WalkSkip::NotAFile},
        };
    }

    static testsupport::TemporaryFolder* home_;
    static std::string documents_;
    std::string backupFolder_;
    std::string staging_;
    std::vector<std::string> lines_;
    Skipped skipped_;
};

testsupport::TemporaryFolder* StagingWalk::home_ = nullptr;
std::string StagingWalk::documents_;

TEST_F(StagingWalk, MyDocumentsLinkedToHomeStagesTheDocumentsAndNothingElse) {
    backup::CopyMyDocuments(lines_, staging_, {}, Recorder());

    EXPECT_EQ(Staged(), HomeStaged());
    EXPECT_EQ(skipped_, HomeSkipped());
    const fs::path hostStaging = platform::ToHostPath(staging_);
    EXPECT_EQ(testsupport::ReadFile(hostStaging / "0.doc"), "Dear Sirs");
    EXPECT_EQ(testsupport::ReadFile(hostStaging / "1.link.doc"), (home_->Path() / "Letters").string());
    EXPECT_EQ(testsupport::ReadFile(hostStaging / "2.link.doc"),
              (home_->Path() / "Letters" / "to the bank.txt").string());
    EXPECT_EQ(testsupport::ReadFile(hostStaging / "3.doc"), "notes");
    EXPECT_EQ(testsupport::ReadFile(hostStaging / "4.link.doc"), "/");
}

// A walked folder that is itself the staging folder, the backup folder or the
// prefix would copy the backup into itself: it stages nothing.
TEST_F(StagingWalk, AProgramFolderAsTheWalkedFolderStagesNothing) {
    const fs::path home = home_->Path();
    const fs::path profile = platform::ToHostPath(documents_).parent_path();
    for (const fs::path& target :
         {platform::ToHostPath(staging_), platform::ToHostPath(backupFolder_), home / ".wine"}) {
        SCOPED_TRACE(target.string());
        fs::remove(profile / "Documents");
        fs::create_directory_symlink(target, profile / "Documents");
        lines_.clear();
        skipped_.clear();

        backup::CopyMyDocuments(lines_, staging_, {}, Recorder());

        EXPECT_TRUE(lines_.empty());
        EXPECT_EQ(skipped_, (Skipped{{documents_, WalkSkip::ProgramFolder}}));
    }
    fs::remove(profile / "Documents");
    fs::create_directory_symlink(home, profile / "Documents");
}

// Mounting needs a mount namespace of this process's own, so that nothing
// mounted here is seen outside or outlives the test: as root a new one,
// otherwise one inside a new user namespace where this account is root.
bool EnterOwnMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        testsupport::WriteFile("/proc/self/setgroups", "deny");
        testsupport::WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        testsupport::WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

class Mount {
public:
    Mount(const char* source, const fs::path& target, const char* type, unsigned long flags) : target_(target) {
        fs::create_directories(target);
        mounted_ = ::mount(source, target.c_str(), type, flags, nullptr) == 0;
    }
    ~Mount() {
        if (mounted_)
            ::umount2(target_.c_str(), MNT_DETACH);
        fs::remove(target_);
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path target_;
    bool mounted_ = false;
};

TEST_F(StagingWalk, MountsInsideTheFolderAreNotEntered) {
    if (!EnterOwnMountNamespace())
        GTEST_SKIP() << "this account may not mount file systems";
    const fs::path home = home_->Path();
    const Mount other("tmpfs", home / "Other disk", "tmpfs", 0);
    const Mount again(home.c_str(), home / "Home again", nullptr, MS_BIND);
    ASSERT_TRUE(other.Mounted() && again.Mounted());
    testsupport::WriteFile(home / "Other disk" / "elsewhere.txt", "on another file system");

    backup::CopyMyDocuments(lines_, staging_, {}, Recorder());

    EXPECT_EQ(Staged(), HomeStaged());
    Skipped expected = HomeSkipped();
    expected.insert(expected.begin() + 1, {{Document("Home again"), WalkSkip::RepeatedFolder},
                                           {Document("Other disk"), WalkSkip::OtherFileSystem}});
    EXPECT_EQ(skipped_, expected);
}

}  // namespace
