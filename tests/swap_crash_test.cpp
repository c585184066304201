// A restore killed at each rename it makes, one run per rename (strace
// injects SIGKILL at the Nth), leaves every component whole once the next
// start replays the journal; the real program replays it before a backup,
// and refuses to back up over a component it cannot put back.

#include "app/startup.h"
#include "backup/staging_engine_folders.h"
#include "catalog/backup_folder.h"
#include "catalog/components.h"
#include "mailenv/identities.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "restore/restore_run.h"
#include "restore/set_aside_journal.h"
#include "support/sample_environment.h"
#include "support/test_files.h"
#include "support/whole_backup.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ReadTree;
using testsupport::RunCommand;
using testsupport::WriteFile;
using Tree = std::map<std::string, std::string>;

constexpr char kChildFlag[] = "--restore-in-child";
constexpr int kMostRenames = 400;  // far more than one restore of the sample makes

// The child's restore: every folder and file component the staging folder
// holds, as a restore wizard offers them; the registry dumps are left out,
// since writing a hive is no swap.
int RestoreInChild(const fs::path& prefix, const std::string& stagingFolder) {
    platform::SetCurrentPrefix(prefix);
    testsupport::IndexPlan plan = testsupport::PlanFromIndex(stagingFolder);
    const std::function<void(restore::RestoreNode&)> leaveOutDumps = [&](restore::RestoreNode& node) {
        const catalog::StorageForm form = catalog::Component(node.Kind).Form;
        if (node.Children.empty() && !node.Items.empty())
            node.Checked = form != catalog::StorageForm::AccountsDump && form != catalog::StorageForm::IdentityDump;
        for (restore::RestoreNode& child : node.Children)
            leaveOutDumps(child);
    };
    for (restore::RestoreNode& root : plan.Roots)
        leaveOutDumps(root);
    const restore::RestoreRunResult result = restore::RestoreAll(plan.Roots, plan.Mappings, stagingFolder + "\\", {});
    return result.Outcome == platform::mrOk ? 0 : 1;
}

fs::path BuildFolder() {
    const char* build = std::getenv("QVX_BUILD_DIR");
    return build ? fs::path(build) : fs::path(".");
}

// One component's data on the host, relative to the prefix folder.
struct Place {
    std::string Component;
    fs::path Relative;
    bool IsFile;
};

// A component as it stands: a folder's tree, a file as the one entry "", or
// nothing when it is missing.
std::optional<Tree> Snapshot(const fs::path& path, bool isFile) {
    if (!fs::exists(fs::symlink_status(path)))
        return std::nullopt;
    return isFile ? Tree{{"", ReadFile(path)}} : ReadTree(path);
}

// What a restore set beside a component: "<name> (restored ...)", "<name> (before restore ...)".
std::vector<fs::path> SetBeside(const fs::path& path) {
    std::vector<fs::path> beside;
    for (const auto& entry : fs::directory_iterator(path.parent_path()))
        if (entry.path().filename().string().starts_with(path.filename().string() + " ("))
            beside.push_back(entry.path());
    return beside;
}

class SwapCrash : public ::testing::Test {
protected:
    // A sample prefix with small stores, everything staged as an unpacked
    // archive would be, then changed since: each component differs from
    // what was saved.
    static void SetUpTestSuite() {
        work_ = new testsupport::TemporaryFolder("qvx-swap-crash");
        const auto made = testsupport::MakeSampleEnvironment(Template());
        ASSERT_EQ(made.exitCode, 0) << made.text;
        UsePrefix(Template());
        const fs::path root = fs::canonical(Template());
        auto relative = [&](const std::string& windowsPath) {
            return fs::canonical(platform::ToHostPath(windowsPath)).lexically_relative(root);
        };
        std::vector<std::string> identities;
        mailenv::GetIdentityList(identities);
        for (const std::string& id : identities) {
            const std::string store = mailenv::GetIdentityStoreRoot(id);
            if (store.empty())
                continue;
            places_->push_back({"Messages of " + mailenv::GetIdentityUserName(id), relative(store), false});
            for (const auto& entry : fs::directory_iterator(platform::ToHostPath(store)))
                WriteFile(entry.path(), "small " + entry.path().filename().string());
        }
        places_->push_back({"Address Book", relative(mailenv::GetAddressBookFile()), true});
        places_->push_back({"My Documents", relative(mailenv::GetMyDocumentsFolder()), false});
        places_->push_back({"Favorites", relative(mailenv::GetFavoritesFolder()), false});

        fs::create_directories(Program().parent_path());
        fs::copy_file(BuildFolder() / "backup", Program());

        *staging_ = backup::PrepareStagingFolder();
        testsupport::StageEverything(*staging_);
        for (const Place& place : *places_) {
            const fs::path path = Template() / place.Relative;
            saved_->push_back(Snapshot(path, place.IsFile));
            if (place.IsFile) {
                WriteFile(path, "changed since the backup");
            } else {
                WriteFile(path / "made after the backup.txt", "new");
                WriteFile(path / "Later" / "deep.txt", "new and deep");
            }
            old_->push_back(Snapshot(path, place.IsFile));
        }
    }
    static void TearDownTestSuite() {
        delete work_;
        work_ = nullptr;
    }

    static fs::path Template() { return work_->Path() / "template"; }
    static fs::path Prefix() { return work_->Path() / "prefix"; }
    static fs::path Path(const Place& place) { return Prefix() / place.Relative; }
    static std::size_t DocumentsPlace() {
        for (std::size_t i = 0; i < places_->size(); ++i)
            if ((*places_)[i].Component == "My Documents")
                return i;
        throw std::logic_error("no My Documents");
    }
    static fs::path Documents() { return Path((*places_)[DocumentsPlace()]); }

    // The real program's backup of the prefix into a new folder of its own.
    static testsupport::CommandOutput RunBackup(const fs::path& archives) {
        fs::create_directories(archives);
        return RunCommand({Program().string(), "--backup", "--folder", archives.string()},
                          {{"WINEPREFIX", Prefix().string()}, {"LC_ALL", "C.UTF-8"}});
    }
    // A copy of the program, so that its options file is the test's own.
    static fs::path Program() { return work_->Path() / "bin" / "backup"; }

    static void UsePrefix(const fs::path& prefix) {
        platform::SetCurrentPrefix(prefix);
        catalog::SetBackupRoot("");
    }

    // The prefix as it was before the restore, made anew.
    static void FreshPrefix() {
        fs::remove_all(Prefix());
        const auto copied = RunCommand({"cp", "-a", Template().string(), Prefix().string()});
        ASSERT_EQ(copied.exitCode, 0) << copied.text;
        UsePrefix(Prefix());
    }

    static bool StraceAvailable() { return RunCommand({"strace", "-V"}).exitCode == 0; }

    // Restores into a fresh prefix in a child that is killed at its Nth
    // rename; false when the restore made fewer and ended on its own.
    static bool KillRestoreAtRename(int rename) {
        FreshPrefix();
        const fs::path trace = work_->Path() / "trace";
        const auto ran =
            RunCommand({"strace", "-f", "-o", trace.string(), "-e", "trace=rename", "-e",
                        "inject=rename:signal=SIGKILL:when=" + std::to_string(rename),
                        fs::read_symlink("/proc/self/exe").string(), kChildFlag, Prefix().string(), *staging_});
        if (ran.exitCode == 0)
            return false;
        EXPECT_NE(ReadFile(trace).find("+++ killed by SIGKILL"), std::string::npos)
            << "exit " << ran.exitCode << ": " << ran.text << ReadFile(trace);
        return true;
    }

    // Each component holds exactly what it held before the restore or what
    // was saved, nothing lies beside it and no record is left.
    static void ExpectEveryComponentWhole(int& kept, int& restored) {
        for (std::size_t i = 0; i < places_->size(); ++i) {
            const Place& place = (*places_)[i];
            SCOPED_TRACE(place.Component);
            const std::optional<Tree> now = Snapshot(Path(place), place.IsFile);
            EXPECT_TRUE(now == (*old_)[i] || now == (*saved_)[i]);
            kept += now == (*old_)[i];
            restored += now == (*saved_)[i];
            EXPECT_TRUE(SetBeside(Path(place)).empty()) << SetBeside(Path(place)).front();
        }
        EXPECT_FALSE(fs::exists(restore::SetAsideJournalFile()));
    }

    static testsupport::TemporaryFolder* work_;
    static std::vector<Place>* places_;
    static std::vector<std::optional<Tree>>* saved_;
    static std::vector<std::optional<Tree>>* old_;
    static std::string* staging_;
};

testsupport::TemporaryFolder* SwapCrash::work_ = nullptr;
std::vector<Place>* SwapCrash::places_ = new std::vector<Place>;
std::vector<std::optional<Tree>>* SwapCrash::saved_ = new std::vector<std::optional<Tree>>;
std::vector<std::optional<Tree>>* SwapCrash::old_ = new std::vector<std::optional<Tree>>;
std::string* SwapCrash::staging_ = new std::string;

TEST_F(SwapCrash, AKillAtAnyRenameLeavesEveryComponentWholeAfterTheNextStart) {
    if (!StraceAvailable())
        GTEST_SKIP() << "strace is not installed";
    int kills = 0, halfSwapped = 0, kept = 0, restored = 0;
    for (int rename = 1; rename <= kMostRenames; ++rename) {
        SCOPED_TRACE("killed at rename " + std::to_string(rename));
        if (!KillRestoreAtRename(rename)) {
            int keptAfterEnd = 0, restoredAfterEnd = 0;
            ExpectEveryComponentWhole(keptAfterEnd, restoredAfterEnd);
            EXPECT_EQ(restoredAfterEnd, static_cast<int>(places_->size())) << "a restore that ends restores all";
            break;
        }
        ++kills;
        for (const Place& place : *places_)
            halfSwapped += !place.IsFile && !fs::exists(Path(place)) && !SetBeside(Path(place)).empty();

        const std::optional<std::string> message = app::InterruptedRestoreMessage();

        if (message) {
            EXPECT_EQ(message->find("Nothing was lost"), std::string::npos) << *message;
            EXPECT_EQ(message->find("refused"), std::string::npos) << *message;
        }
        ExpectEveryComponentWhole(kept, restored);
        if (HasFailure())
            break;
    }
    EXPECT_GT(kills, 20) << "every item and every swap of five components is renamed";
    EXPECT_GT(halfSwapped, 0) << "some kill came between a folder's two renames";
    EXPECT_GT(kept, 0);
    EXPECT_GT(restored, 0);
}

TEST_F(SwapCrash, ABackupAfterAKillBetweenTheRenamesOfMyDocumentsHoldsThem) {
    if (!StraceAvailable())
        GTEST_SKIP() << "strace is not installed";
    int rename = 1;
    while (rename <= kMostRenames && KillRestoreAtRename(rename) && fs::exists(Documents()))
        ++rename;
    ASSERT_FALSE(fs::exists(Documents())) << "no kill left My Documents set aside";
    ASSERT_FALSE(SetBeside(Documents()).empty());

    const fs::path archives = work_->Path() / "archives";
    const auto backup = RunBackup(archives);

    EXPECT_EQ(backup.exitCode, 0) << backup.text;
    EXPECT_NE(backup.text.find("My Documents in \"" + Documents().string() + "\": the restored copy was complete"),
              std::string::npos)
        << backup.text;
    const std::optional<Tree> documents = Snapshot(Documents(), false);
    EXPECT_EQ(documents, (*saved_)[DocumentsPlace()]);
    EXPECT_TRUE(SetBeside(Documents()).empty());
    std::size_t files = 0;
    for (const auto& [path, contents] : *documents)
        files += contents != "<folder>";
    fs::path archive;
    for (const auto& entry : fs::directory_iterator(archives))
        archive = entry.path();
    const auto listed = RunCommand({"cabextract", "-l", archive.string()});
    std::size_t saved = 0;
    for (std::size_t at = listed.text.find(".doc\n"); at != std::string::npos; at = listed.text.find(".doc\n", at + 1))
        ++saved;
    EXPECT_EQ(saved, files) << listed.text;
}

TEST_F(SwapCrash, ABackupRefusesToRunOverAComponentThatCannotBePutBack) {
    FreshPrefix();
    const fs::path documents = Documents();
    const std::string name = documents.filename().string();
    const fs::path built = documents.parent_path() / (name + " (restored 01-06-2025 10-00-00, unfinished)");
    const fs::path aside = documents.parent_path() / (name + " (before restore 01-06-2025 10-00-00)");
    fs::rename(documents, aside);
    WriteFile(built / "saved.txt", "saved");
    WriteFile(documents / "made since.txt", "new");
    restore::SetAsideJournal(restore::SetAsideJournalFile())
        .Record({restore::SwapForm::Folder, "My Documents", documents, built, aside, true, {}});

    const auto refused = RunBackup(work_->Path() / "refused");
    EXPECT_EQ(refused.exitCode, 1) << refused.text;
    EXPECT_NE(refused.text.find("Backup refused"), std::string::npos) << refused.text;
    EXPECT_NE(refused.text.find("My Documents in \"" + documents.string() + "\": it could not be put back"),
              std::string::npos)
        << refused.text;
    EXPECT_TRUE(fs::is_empty(work_->Path() / "refused"));
    EXPECT_EQ(ReadTree(documents), (Tree{{"made since.txt", "new"}}));
    EXPECT_TRUE(fs::exists(built));
    EXPECT_TRUE(fs::exists(aside));

    // The user keeps what was made since elsewhere: the next backup puts the
    // restored copy in its place and runs.
    fs::rename(documents, work_->Path() / "kept by hand");
    const auto ran = RunBackup(work_->Path() / "after");
    EXPECT_EQ(ran.exitCode, 0) << ran.text;
    EXPECT_EQ(ReadTree(documents), (Tree{{"saved.txt", "saved"}}));
    EXPECT_TRUE(SetBeside(documents).empty());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kChildFlag)
        return RestoreInChild(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
