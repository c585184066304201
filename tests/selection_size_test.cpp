/*
 * Checks the count made before a backup: how many bytes and files the ticked items hold, how much
 * disk space the run then needs, and whether the disks have it. The fixture builds one sample home
 * for the whole suite, and the tests compare the measured sizes with known contents or with what
 * staging really copies. Others drive a whole BackupRun to see that a cancelled count or a full
 * disk stops it before anything is written. The prefix and the backup root are set process-wide
 * and the home is shared, so a test that adds files to it has to remove them again.
 */
#include "backup/selection_size.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/cab_compressor.h"
#include "backup/backup_run.h"
#include "backup/disk_space.h"
#include "backup/staging_engine.h"
#include "mailenv/identities.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "support/sample_environment.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using catalog::ComponentKind;

// The sample prefix in a home folder, with My Documents a link to the whole
// home as wineboot makes it. The home holds two documents, the backup folder
// (with an archive), the staging folder, links to a folder, a file and /,
// and the prefix itself: only the documents and the links, as links, are saved.
class SelectionSize : public ::testing::Test {
protected:
    // Runs once, before the first test. The prefix must be current before My Documents is looked
    // up, because the lookup and the conversion to a host path are made against it.
    static void SetUpTestSuite() {
        home_ = new testsupport::TemporaryFolder;
        const fs::path home = home_->Path();
        const testsupport::CommandOutput made = testsupport::MakeSampleEnvironment(home / ".wine");
        ASSERT_EQ(made.exitCode, 0) << made.text;
        platform::SetCurrentPrefix(home / ".wine");
        const fs::path profile = platform::ToHostPath(mailenv::GetMyDocumentsFolder()).parent_path();
        // The sample's own Documents folder has to go first, since a link cannot be created over
        // an existing folder.
        fs::remove_all(profile / "Documents");
        fs::create_directory_symlink(home, profile / "Documents");

        testsupport::WriteFile(home / "notes.txt", "notes");
        testsupport::WriteFile(home / "Letters" / "to the bank.txt", "Dear Sirs");
        fs::create_directory_symlink(home / "Letters", home / "Shortcut to Letters");
        fs::create_symlink(home / "Letters" / "to the bank.txt", home / "linked.txt");
        fs::create_directory_symlink("/", home / "root");
        fs::create_directories(home / "Temp" / "QUORVX33");
        // Stands for files in the staging folder: if that folder were counted as part of My
        // Documents, the total would be 5000 bytes too high.
        testsupport::WriteFile(home / "Temp" / "QUORVX33" / "left over", std::string(5000, 's'));
    }
    static void TearDownTestSuite() {
        catalog::SetBackupRoot("");
        delete home_;
    }

    // Runs before each test and writes the same 7000-byte archive over itself, so the backup
    // folder holds exactly one file at the start. It lies inside My Documents and must be left out
    // of the count like the staging folder.
    void SetUp() override {
        const fs::path home = home_->Path();
        backupFolder_ = catalog::SetBackupRoot(Windows(home / "Quorvex Backups"));
        testsupport::WriteFile(platform::ToHostPath(backupFolder_) / "01-03-2024 10-00-00.qvx", std::string(7000, 'a'));
        staging_ = Windows(home / "Temp" / "QUORVX33");
    }

    static std::string Windows(const fs::path& hostPath) { return platform::ToWindowsPath(hostPath).value(); }

    // A tree with a single branch: a ticked group holding one ticked item of the given kind. Both
    // levels are ticked because an item counts only if everything above it is ticked too.
    static std::vector<backup::BackupTreeNode> Common(ComponentKind kind) {
        return {{true, {}, {}, {{true, kind, {}, {}}}}};
    }

    // The bytes and files that staging the item left in an empty folder.
    static backup::ItemSize StagedSize(const fs::path& folder) {
        backup::ItemSize staged;
        // Looks at direct entries only, so it relies on staging putting its files side by side in
        // the folder.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            staged.Bytes += entry.file_size();
            ++staged.Files;
        }
        return staged;
    }

    // Static because SetUpTestSuite fills it before any fixture object exists, and a pointer so
    // that the folder can be deleted when the suite ends.
    static testsupport::TemporaryFolder* home_;
    std::string backupFolder_;
    std::string staging_;
};

testsupport::TemporaryFolder* SelectionSize::home_ = nullptr;

TEST_F(SelectionSize, MyDocumentsCountsItsFilesAndLinksButNotWhatTheLinksLeadToNorTheProgramFolders) {
    const fs::path home = home_->Path();
    // A link counts as one file with the length of its target path as its size. For a home of
    // /tmp/x the three links give 14 + 30 + 1 = 45 bytes, and with the documents' 9 and 5 bytes
    // the total is 59.
    const std::uint64_t links = (home / "Letters").string().size() +
                                (home / "Letters" / "to the bank.txt").string().size() + std::string("/").size();
    const backup::SelectionSize size = backup::MeasureSelection(Common(ComponentKind::MyDocuments), staging_);
    EXPECT_EQ(size.Bytes, std::string("Dear Sirs").size() + std::string("notes").size() + links);
    // Two documents and three links.
    EXPECT_EQ(size.Files, 5u);
    EXPECT_EQ(size.ClientStoreBytes, 0u);
}

// Whatever the staging walk saves of each item, the measure says beforehand.
TEST_F(SelectionSize, EachItemMeasuresWhatStagingItSaves) {
    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    ASSERT_FALSE(identities.empty());
    testsupport::TemporaryFolder stagedInto;
    const std::string folder = Windows(stagedInto.Path());
    // The plan is given the folder the items are staged into, so its list of program folders is
    // made for this staging folder.
    const backup::SizePlan plan = backup::PlanSizes(backup::WholeBackupTree(identities), folder);
    int measured = 0;
    for (const backup::SizedItem& item : plan.Items) {
        const catalog::ComponentRow& component = catalog::Component(item.Kind);
        // Components without a place have no files to stage or compare, so they are not counted as
        // measured either.
        if (!component.Place)
            continue;
        SCOPED_TRACE(component.Name);
        std::vector<std::string> lines;
        // Stages the item with the same functions the backup uses, chosen by how the component is
        // stored, so the measure is compared with real copies and not with a second calculation.
        switch (component.Form) {
        case catalog::StorageForm::MessageStore: backup::CopyMessages(lines, folder, {}, item.IdentityId, 0); break;
        case catalog::StorageForm::SingleFile: backup::CopySingleFile(component, lines, folder, {}); break;
        case catalog::StorageForm::Folder: backup::CopyFolderTree(component, lines, folder, {}, {}); break;
        default: break;
        }
        const backup::ItemSize staged = StagedSize(stagedInto.Path());
        const backup::ItemSize size = backup::MeasureItem(item, plan.ProgramFolders);
        EXPECT_EQ(size.Bytes, staged.Bytes);
        EXPECT_EQ(size.Files, staged.Files);
        EXPECT_GT(size.Files, 0u) << "the sample has something of every file component";
        // StagedSize adds up whatever lies in the folder, so the next item needs it empty.
        backup::EmptyFolder(folder);
        ++measured;
    }
    // One message store for each identity, and the three common items: address book, Favorites and
    // My Documents. This catches a loop that skipped items and so compared too little.
    EXPECT_EQ(measured, static_cast<int>(identities.size()) + 3);
}

TEST_F(SelectionSize, OnlyItemsCheckedAllTheWayUpAreCounted) {
    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    std::vector<backup::BackupTreeNode> tree = backup::WholeBackupTree(identities);
    const backup::SelectionSize whole = backup::MeasureSelection(tree, staging_);
    const backup::SelectionSize documents = backup::MeasureSelection(Common(ComponentKind::MyDocuments), staging_);

    tree.back().Checked = false;  // "Common", its items still checked
    // Only the group is unticked, so this shows that a ticked item under an unticked parent is
    // left out.
    const backup::SelectionSize identitiesOnly = backup::MeasureSelection(tree, staging_);
    EXPECT_GT(identitiesOnly.Bytes, 0u);
    EXPECT_EQ(identitiesOnly.Bytes, identitiesOnly.ClientStoreBytes) << "an identity's files are its message store";
    // Strictly less, because the whole also holds two common items that are in neither of the sums
    // on the left.
    EXPECT_LT(identitiesOnly.Bytes + documents.Bytes, whole.Bytes) << "the address book and Favorites are out too";

    // With the first branch unticked as well, no ticked path is left and the size falls to zero.
    tree.front().Checked = false;
    EXPECT_EQ(backup::MeasureSelection(tree, staging_).Bytes, 0u);

    // Every item, checked or not, as the wizard shows them.
    EXPECT_EQ(backup::PlanSizes(tree, staging_, true).Items.size(), identities.size() * 6 + 3);
}

// While the client runs, it may write to the address book as to the messages,
// so both are copied first; the folders are packed from their place.
TEST_F(SelectionSize, TheClientsStoresAreTheMessagesAndTheAddressBook) {
    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    std::vector<backup::BackupTreeNode> tree = backup::WholeBackupTree(identities);
    const backup::SelectionSize whole = backup::MeasureSelection(tree, staging_);
    // Takes the common branch out, so that what remains is the message stores alone.
    tree.back().Checked = false;
    const backup::SelectionSize identitiesOnly = backup::MeasureSelection(tree, staging_);
    const backup::SelectionSize addressBook = backup::MeasureSelection(Common(ComponentKind::AddressBook), staging_);
    EXPECT_GT(addressBook.Bytes, 0u);
    // The address book is client store in full, whereas the two folders below add nothing to that
    // figure.
    EXPECT_EQ(addressBook.ClientStoreBytes, addressBook.Bytes);
    for (const ComponentKind folder : {ComponentKind::MyDocuments, ComponentKind::Favorites}) {
        const backup::SelectionSize size = backup::MeasureSelection(Common(folder), staging_);
        EXPECT_GT(size.Bytes, 0u) << catalog::Component(folder).Name;
        EXPECT_EQ(size.ClientStoreBytes, 0u) << catalog::Component(folder).Name;
    }
    // Checks the sum exactly: every message store plus the address book, and nothing from My
    // Documents or Favorites.
    EXPECT_EQ(whole.ClientStoreBytes, identitiesOnly.Bytes + addressBook.Bytes);
    EXPECT_LT(whole.ClientStoreBytes, whole.Bytes);
}

TEST_F(SelectionSize, ACountToldToStopEndsEarly) {
    const fs::path many = home_->Path() / "Many";
    // Enough files for the count to report before it is through. The next test sees its first
    // report at 256, so stopping there leaves many of the 600 uncounted.
    for (int file = 0; file < 600; ++file)
        testsupport::WriteFile(many / std::to_string(file), "x");
    const backup::SizePlan plan = backup::PlanSizes(Common(ComponentKind::MyDocuments), staging_);
    std::vector<std::uint64_t> told;
    const backup::ItemSize size =
        backup::MeasureItem(plan.Items.front(), plan.ProgramFolders, [&](std::uint64_t files) {
            // Returning false asks the count to stop. A second entry in the list would mean that
            // it went on regardless.
            told.push_back(files);
            return false;
        });
    // Comes before the checks, because a failing ASSERT leaves the test at once and the extra
    // files would then change what later tests measure.
    fs::remove_all(many);
    ASSERT_EQ(told.size(), 1u);
    // The partial result agrees with the last number reported, so nothing was counted after the
    // stop.
    EXPECT_EQ(size.Files, told.front());
    EXPECT_LT(size.Files, 600u);
}

// The run tells the count as it goes, and a cancel during the count stops it
// there: nothing is staged.
TEST_F(SelectionSize, ARunCancelledWhileCountingStagesNothing) {
    const fs::path many = home_->Path() / "Many";
    for (int file = 0; file < 600; ++file)
        testsupport::WriteFile(many / std::to_string(file), "x");
    std::vector<std::string> captions;
    bool cancelled = false;
    QObject owner;
    auto* compressor = new archive::TCabCompressor(&owner);
    compressor->Loaded();
    // The first callback receives the progress caption and cancels in two ways: it returns false
    // and sets the flag that the third callback reports. The run may look at either.
    backup::BackupRun run(*compressor,
                          {[&](const std::string& caption, int) {
                               captions.push_back(caption);
                               cancelled = true;
                               return false;
                           },
                           [](int) {}, [&] { return cancelled; }},
                          {});
    // A subfolder of the staging folder, so whatever the run puts there stays apart from the
    // leftover file.
    run.OwnStagingFolder = staging_ + "\\Own";
    const backup::BackupOutcome outcome = run.Execute(Common(ComponentKind::MyDocuments), "17-12-2026 12-00-00.qvx");
    fs::remove_all(many);
    // A cancel during the count ends as nothing to back up, not as a failure.
    EXPECT_EQ(outcome, backup::BackupOutcome::NothingToBackUp) << run.Error();
    // Comparing the whole list shows that no second caption followed the cancel.
    EXPECT_EQ(captions, std::vector<std::string>{"Counting what to back up: 256 files"});
    EXPECT_EQ(testsupport::ReadTree(platform::ToHostPath(backupFolder_)).size(), 1u) << "the older archive only";
}

// Too little space where the archive goes: the run is refused before it
// copies anything, naming the space needed and free.
TEST_F(SelectionSize, ABackupThatDoesNotFitIsRefusedBeforeAnythingIsWritten) {
    const fs::path archives = platform::ToHostPath(backupFolder_);
    const fs::path staging = home_->Path() / "Temp" / "QUORVX33";
    // 3 MiB, less than the sample needs with or without encryption.
    const std::uint64_t free = 3 * 1024 * 1024;
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "plain");
        std::vector<fs::path> asked;
        QObject owner;
        auto* compressor = new archive::TCabCompressor(&owner);
        compressor->Loaded();
        backup::BackupRun run(*compressor,
                              {[](const std::string&, int) { return true; }, [](int) {}, [] { return false; }},
                              {encrypt, "secret"});
        run.OwnStagingFolder = staging_ + "\\Own";
        // Takes the place of the real reading, so the outcome does not depend on the disk the test
        // runs on, and notes which folders were asked about.
        run.FreeSpaceReader = [&](const fs::path& where) -> std::optional<std::uint64_t> {
            asked.push_back(where);
            return free;
        };
        std::vector<std::string> identities;
        mailenv::GetIdentityList(identities);
        // The expected figures come from the same functions the run uses, so the test checks the
        // message and the refusal without fixing sizes that depend on the sample.
        const backup::SelectionSize size = backup::MeasureSelection(backup::WholeBackupTree(identities), staging_);
        const backup::SpaceNeed need = backup::BackupSpaceNeed(size, encrypt, false);

        EXPECT_EQ(run.Execute(backup::WholeBackupTree(identities), "17-12-2026 12-00-00.qvx"),
                  backup::BackupOutcome::Failed);
        // The backup folder and the staging folder share a disk here, so the message names the
        // archive and the temporary files as one sum.
        EXPECT_NE(run.Error().find("needs about " + backup::ByteCountText(need.Archive + need.Temporary)),
                  std::string::npos)
            << run.Error();
        EXPECT_NE(run.Error().find("only " + backup::ByteCountText(free) + " are free"), std::string::npos)
            << run.Error();
        EXPECT_NE(run.Error().find("untick My Documents"), std::string::npos) << run.Error();
        // Shows that the refusal rests on the reading supplied above.
        EXPECT_FALSE(asked.empty());
        EXPECT_EQ(testsupport::ReadTree(archives).size(), 1u) << "the older archive only";
        EXPECT_FALSE(fs::exists(staging / "Own")) << "nothing staged";
        EXPECT_TRUE(run.IndexLines().empty());
    }
}

// What a backup needs: the archive folder at least the data and not a lot
// more, twice that when encrypting; the temporary folder a few MB, and the
// stores when they are copied first.
TEST(SpaceNeed, GrowsWithTheDataEncryptionAndASnapshotOfTheStores) {
    // A billion bytes in 10,000 files, 300 million of them in the client's stores.
    const backup::SelectionSize size{1'000'000'000, 10'000, 300'000'000};
    const backup::SpaceNeed plain = backup::BackupSpaceNeed(size, false, false);
    EXPECT_GT(plain.Archive, size.Bytes);
    // The allowance is one percent plus 16 MiB, so for this size the archive estimate must stay
    // below 1,026,777,216 bytes.
    EXPECT_LT(plain.Archive, size.Bytes + size.Bytes / 100 + 16 * 1024 * 1024);
    const backup::SpaceNeed encrypted = backup::BackupSpaceNeed(size, true, false);
    // Encrypting needs room for two archives at a time, plus a little that may grow by at most one
    // percent and 1 MiB.
    EXPECT_GT(encrypted.Archive, 2 * plain.Archive);
    EXPECT_LT(encrypted.Archive, 2 * plain.Archive + plain.Archive / 100 + 1024 * 1024);
    EXPECT_EQ(encrypted.Temporary, plain.Temporary);
    EXPECT_LT(plain.Temporary, 16u * 1024 * 1024);
    // Copying the stores first adds exactly their 300,000,000 bytes to the temporary folder and
    // leaves the rest of that figure alone.
    EXPECT_EQ(backup::BackupSpaceNeed(size, false, true).Temporary, plain.Temporary + size.ClientStoreBytes);
    // What waits for the cabinet is the cabinet's data, not a copy of the files.
    EXPECT_EQ(plain.PackedData, plain.Archive);
    EXPECT_EQ(encrypted.PackedData, plain.Archive);
}

// Where the temporary folder lies on a disk of its own, that disk holds the
// temporary files and the packed data until the cabinet is written, and the
// backup folder's disk the archive alone; on one disk the packed data gives
// its room back to the cabinet, so archive and temporary files must fit
// together. /proc stands for the other disk: a file system of its own on
// every Linux, and the check only reads where a folder lies.
TEST_F(SelectionSize, EachDiskIsCheckedForWhatWaitsOnIt) {
    // Archive 10,000, temporary files 300, packed data 6,000. A temporary folder on its own disk
    // needs 300 + 6,000 = 6,300 there and 10,000 on the backup disk; a shared disk needs 10,000 +
    // 300 = 10,300, without the packed data.
    const backup::SpaceNeed need{10'000, 300, 6'000};
    // This folder does not exist, so the check has to ask about an existing folder above it to
    // learn which disk it would lie on.
    const std::string ownDiskFolder = Windows("/proc") + "\\Quorvex Temp";
    struct stat backupDisk, stagingDisk, ownDisk;
    ASSERT_EQ(::stat(platform::ToHostPath(backupFolder_).c_str(), &backupDisk), 0);
    ASSERT_EQ(::stat(platform::ToHostPath(staging_).c_str(), &stagingDisk), 0);
    ASSERT_EQ(::stat("/proc", &ownDisk), 0);
    // The cases mean nothing unless the first two folders share a disk and /proc is on another, so
    // the test stops here if that does not hold.
    ASSERT_EQ(stagingDisk.st_dev, backupDisk.st_dev);
    ASSERT_NE(ownDisk.st_dev, backupDisk.st_dev);

    enum class Short { Nowhere, BackupFolder, TemporaryFolder, BothFolders };
    // Empty, as a reading that failed. Unknown free space is not treated as a shortage, but the
    // other disk is still checked.
    constexpr std::optional<std::uint64_t> unreadable;
    const struct {
        const char* name;
        bool ownDisk;  // the temporary folder on /proc, else beside the backup folder
        // The second figure is left empty in the one-disk cases, where only the backup disk is
        // asked about.
        std::optional<std::uint64_t> backupDiskFree, ownDiskFree;
        Short where;
        std::uint64_t needed, free;
    } cases[] = {
        {"own disk holds the temporary files and the packed data", true, 10'000, 6'300, Short::Nowhere, 0, 0},
        {"own disk a byte short", true, 10'000, 6'299, Short::TemporaryFolder, 6'300, 6'299},
        {"own disk holds the temporary files only", true, 1'000'000, 300, Short::TemporaryFolder, 6'300, 300},
        {"backup disk a byte short of the archive", true, 9'999, 1'000'000, Short::BackupFolder, 10'000, 9'999},
        {"both disks short: the backup folder is named", true, 9'999, 0, Short::BackupFolder, 10'000, 9'999},
        {"backup disk unreadable, own disk short", true, unreadable, 6'000, Short::TemporaryFolder, 6'300, 6'000},
        {"own disk unreadable", true, 10'000, unreadable, Short::Nowhere, 0, 0},
        {"one disk holds the archive and the temporary files", false, 10'300, {}, Short::Nowhere, 0, 0},
        {"one disk a byte short", false, 10'299, {}, Short::BothFolders, 10'300, 10'299},
        {"one disk unreadable", false, unreadable, {}, Short::Nowhere, 0, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string temporary = test.ownDisk ? ownDiskFolder : staging_;
        const backup::FreeSpaceReading freeSpace = [&](const fs::path& where) -> std::optional<std::uint64_t> {
            struct stat disk;
            // A folder that does not exist, or that lies on a third disk, means the check asked
            // about the wrong place.
            if (::stat(where.c_str(), &disk) != 0 ||
                (disk.st_dev != backupDisk.st_dev && disk.st_dev != ownDisk.st_dev)) {
                ADD_FAILURE() << "asked about " << where;
                return 0;
            }
            // Answers by device and not by path, so it does not matter which folder on a disk the
            // check asks about.
            return disk.st_dev == backupDisk.st_dev ? test.backupDiskFree : test.ownDiskFree;
        };
        const std::optional<backup::SpaceShortfall> shortfall =
            backup::FindSpaceShortfall(need, backupFolder_, temporary, freeSpace);
        if (test.where == Short::Nowhere) {
            // The text after << is evaluated only when the expectation fails, that is, when there
            // is a shortfall to read from.
            EXPECT_FALSE(shortfall) << shortfall->Where;
            continue;
        }
        if (!shortfall) {
            ADD_FAILURE() << "no shortfall found";
            continue;
        }
        // The description names the folder that is short, or both when they share the disk. With
        // two separate disks short, only the backup folder is named.
        const std::string where =
            test.where == Short::BackupFolder ? "the backup folder \"" + backupFolder_ + "\""
            : test.where == Short::TemporaryFolder
                ? "the temporary folder \"" + temporary + "\""
                : "the backup folder \"" + backupFolder_ + "\" and the temporary folder \"" + temporary + "\"";
        EXPECT_EQ(shortfall->Where, where);
        EXPECT_EQ(shortfall->Needed, test.needed);
        EXPECT_EQ(shortfall->Free, test.free);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The application object must exist before the tests start and outlive them, since they use Qt
    // objects.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
