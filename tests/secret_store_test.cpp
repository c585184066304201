/*
 * Exercises the file form of the secret store on real folders: who can read the record, which
 * altered records are refused, and when saving is turned down. Loading has three outcomes kept
 * apart throughout: a secret, no secret, or an exception that RefusalOf turns into its text. Each
 * call to Store() builds a new object, so a secret passes from one step to the next through the
 * disk alone. The last test checks how the configuration folder is derived from the environment.
 */
#include "platform/secret_store.h"

#include "secret_store_refusal.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace {

// Serves as user id and as group id, both when a child process changes account and when a record
// is given away.
constexpr uid_t nobody = 65534;

// Uses lstat, so a link would report itself and not its target. The mask keeps the set-id and
// sticky bits as well, so a comparison with 0600 fails if one of those is set.
mode_t ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

uid_t OwnerOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_uid;
}

// No session bus and no application object here: the store keeps its
// secrets in its file, as it does wherever no secret service runs.
class SecretStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = temporary.Path();
        // Only the store's own folder and file may keep others out.
        ::chmod(folder.c_str(), 0755);
        // Neither of the two levels exists yet, so the first Save has to create both.
        config = folder / "config" / "quorvex-backup";
    }

    platform::SecretStore Store(const std::string& name = "/opt/quorvex/backup.opt") const {
        return platform::SecretStore(name, config);
    }

    testsupport::TemporaryFolder temporary{"qvx-secret"};
    std::filesystem::path folder;
    std::filesystem::path config;
};

}  // namespace

TEST_F(SecretStoreTest, KeepsTheSecretWhereOnlyThisAccountCanReadIt) {
    // Nothing saved yet is an empty result, not an exception.
    EXPECT_FALSE(Store().Load().has_value());
    ASSERT_TRUE(Store().Save("Pass word 1"));
    const std::filesystem::path record = Store().RecordFile();
    EXPECT_EQ(record.parent_path(), config);
    EXPECT_EQ(ModeOf(folder / "config"), 0700u) << "a missing configuration folder is made private too";
    EXPECT_EQ(ModeOf(config), 0700u);
    EXPECT_EQ(ModeOf(record), 0600u);
    EXPECT_EQ(OwnerOf(config), ::geteuid());
    EXPECT_EQ(OwnerOf(record), ::geteuid());
    EXPECT_EQ(Store().Load(), "Pass word 1");

    ASSERT_TRUE(Store().Save("second"));
    EXPECT_EQ(Store().Load(), "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(config), {}), 1) << "no temporary file left";

    // The configuration folder is the same and only the name differs, so the name must take part
    // in finding the record.
    EXPECT_FALSE(Store("/elsewhere/backup.opt").Load().has_value()) << "each installation has its own secret";
    EXPECT_EQ(record.filename().string().find("backup"), std::string::npos) << record;

    ASSERT_TRUE(Store().Remove());
    EXPECT_FALSE(Store().Load().has_value());
    EXPECT_FALSE(std::filesystem::exists(record));
    // Removing what is already gone counts as success.
    EXPECT_TRUE(Store().Remove());
}

TEST_F(SecretStoreTest, AnotherAccountCannotReadIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can act as another account";
    ASSERT_TRUE(Store().Save("secret"));
    const std::filesystem::path record = Store().RecordFile();

    // The file alone keeps others out too, should its folder ever be opened.
    for (const mode_t folderMode : {mode_t{0700}, mode_t{0755}}) {
        ::chmod(config.c_str(), folderMode);
        // Giving up superuser rights cannot be undone, so a child process does it and the test
        // itself keeps them for the next round.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: once the user id is changed, the process may no longer change
            // its group. Exit code 2 marks a failed change, 1 an open that succeeded or failed for
            // another reason, and 0 the expected EACCES. Leaving by _exit keeps the child from
            // running the test program's own exit handlers.
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                ::_exit(2);
            const int descriptor = ::open(record.c_str(), O_RDONLY);
            ::_exit(descriptor < 0 && errno == EACCES ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The exit code means something only if the child ended by itself and not by a signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "folder mode " << std::oct << folderMode;
    }
}

TEST_F(SecretStoreTest, ASecretThatCannotBeOpenedIsNeverNoSecret) {
    struct Case {
        const char* name;
        const char* record;                                  // written over the saved record; nullptr keeps it
        mode_t mode;                                         // the record's mode then
        void (*spoil)(const std::filesystem::path& record);  // what else is done to it
        const char* reason;
    };
    // The link is relative, so it leads to the genuine record beside it. The refusal is therefore
    // due to the link itself, not to what it points at.
    const auto moveAsideForALink = [](const std::filesystem::path& record) {
        std::filesystem::rename(record, record.parent_path() / "moved");
        std::filesystem::create_symlink("moved", record);
    };
    const auto replaceByAFolder = [](const std::filesystem::path& record) {
        std::filesystem::remove(record);
        std::filesystem::create_directory(record);
    };
    const Case cases[] = {
        {"open to others", nullptr, 0644, nullptr, "(mode 0644)"},
        {"readable by the group", nullptr, 0640, nullptr, "(mode 0640)"},
        {"damaged", "QVXSECRET2 file\nsecret", 0600, nullptr, "is damaged"},
        {"emptied", "", 0600, nullptr, "is damaged"},
        {"in a secret service that is not running", "QVXSECRET1 secret-service\n", 0600, nullptr,
         "secret service, which is not running"},
        {"a link", nullptr, 0600, moveAsideForALink, "is a link"},
        {"a folder", nullptr, 0600, replaceByAFolder, "is not a regular file"},
    };
    for (const Case& testCase : cases) {
        ASSERT_TRUE(Store().Save("secret")) << testCase.name;
        const std::filesystem::path record = Store().RecordFile();
        // Tests the pointer, not the text: "" empties the record, while nullptr leaves what Save
        // wrote.
        if (testCase.record)
            testsupport::WriteFile(record, testCase.record);
        ::chmod(record.c_str(), testCase.mode);
        // Runs after the chmod, which would follow a link and change the moved record instead.
        if (testCase.spoil)
            testCase.spoil(record);
        const std::string refusal = RefusalOf(Store());
        EXPECT_NE(refusal.find(testCase.reason), std::string::npos) << testCase.name << ": " << refusal;
        // Remove has to clear a link or a folder in the record's place too, or the next case could
        // not save.
        ASSERT_TRUE(Store().Remove()) << testCase.name;
        EXPECT_FALSE(Store().Load().has_value()) << testCase.name << ": removing resets it";
    }
}

TEST_F(SecretStoreTest, ARecordOfAnotherAccountIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another account";
    ASSERT_TRUE(Store().Save("secret"));
    // The mode stays 0600 and the superuser can read the file anyway, so only the check of the
    // owner can refuse it.
    ASSERT_EQ(::chown(Store().RecordFile().c_str(), nobody, nobody), 0);
    const std::string refusal = RefusalOf(Store());
    EXPECT_NE(refusal.find("belongs to another account"), std::string::npos) << refusal;
}

TEST_F(SecretStoreTest, NothingIsKeptWhereTheFolderIsNotPrivate) {
    testsupport::WriteFile(folder / "config", "a file where the configuration folder should be");
    EXPECT_FALSE(Store().Save("secret"));
    std::filesystem::remove(folder / "config");

    std::filesystem::create_directories(config);
    ::chmod(config.c_str(), 0755);
    // An existing folder that is too open is turned down, not tightened: saving works only after
    // the chmod below.
    EXPECT_FALSE(Store().Save("secret")) << "a folder others may enter";
    ::chmod(config.c_str(), 0700);
    EXPECT_TRUE(Store().Save("secret"));

    ASSERT_TRUE(Store().Save("kept"));
    std::filesystem::rename(config, folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere", config);
    EXPECT_FALSE(Store().Save("new")) << "a link placed where the folder was";
    // Read through the real folder, the old secret shows that the refused save did not write
    // through the link.
    EXPECT_EQ(platform::SecretStore("/opt/quorvex/backup.opt", folder / "elsewhere").Load(), "kept");
}

TEST(UserConfigFolder, FollowsXdgConfigHome) {
    // Copied into strings at once, because the setenv calls below can invalidate what getenv
    // returned.
    const std::string savedConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/var/config", 1);
    EXPECT_EQ(platform::UserConfigFolder(), "/var/config/quorvex-backup");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // A relative XDG_CONFIG_HOME is ignored, as if it were not set.
    EXPECT_EQ(platform::UserConfigFolder(), "/home/someone/.config/quorvex-backup");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::UserConfigFolder(), "/home/someone/.config/quorvex-backup");
    ::setenv("HOME", savedHome.c_str(), 1);
    // The variable is unset at this point, so an empty saved value needs nothing put back.
    if (!savedConfig.empty())
        ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
}
