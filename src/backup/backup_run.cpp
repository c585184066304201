#include "backup/backup_run.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRandomGenerator>

#include <stdexcept>
#include <utility>

#include "archive/backup_crypt.h"
#include "archive/cab_compressor.h"
#include "archive/cab_error.h"
#include "archive/run_to_end.h"
#include "backup/disk_space.h"
#include "backup/staging_engine.h"
#include "backup/unfinished_archive.h"
#include "catalog/backup_folder_check.h"
#include "catalog/backup_index.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"
#include "platform/wipe_secret.h"

namespace backup {

BackupEncryption::BackupEncryption(bool encrypt, std::string password)
    : encrypt(encrypt), password(std::move(password)) {}

BackupEncryption::BackupEncryption(BackupEncryption&& other) noexcept
    : encrypt(other.encrypt), password(std::move(other.password)) {
    platform::WipeSecret(other.password);
}

BackupEncryption::~BackupEncryption() {
    platform::WipeSecret(password);
}

namespace {

// What the encrypted archive needs: about as much as the plain one it is made of.
std::uint64_t PlainArchiveSize(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(platform::ToHostPath(path), error);
    return error ? 0 : size;
}

std::string CountingCaption(std::uint64_t files) {
    return QCoreApplication::translate("BackupRun", "Counting what to back up: %1 files")
        .arg(QLocale().toString(static_cast<qulonglong>(files)))
        .toStdString();
}

// Sets of different backups tell their cabinets apart by it.
std::uint16_t NewSetId() {
    return static_cast<std::uint16_t>(QRandomGenerator::global()->bounded(1, 65536));
}

std::string JoinGaps(const std::vector<std::string>& gaps) {
    std::string text;
    for (const std::string& gap : gaps)
        text += (text.empty() ? "" : "; ") + gap;
    return text;
}

}  // namespace

std::string CompletedWithGapsText(const std::vector<std::string>& gaps) {
    std::string text = QCoreApplication::translate("BackupRun",
                                                   "Backup completed with problems: the archive was made, but these "
                                                   "are missing from it:")
                           .toStdString() +
                       "\n";
    for (const std::string& gap : gaps)
        text += "  " + gap + "\n";
    return text + QCoreApplication::translate("BackupRun",
                                              "Make them reachable again (mount the disk, mend the link, give read "
                                              "access), then back up again.")
                      .toStdString();
}

BackupRun::BackupRun(archive::TCabCompressor& compressor, BackupRunHooks hooks, BackupEncryption encryption)
    : compressor_(compressor), hooks_(std::move(hooks)), encryption_(std::move(encryption)) {}

BackupOutcome BackupRun::Execute(const std::vector<BackupTreeNode>& selection, const std::string& archiveName) {
    staged_ = false;
    indexLines_.clear();
    stagingFolder_.clear();
    archivePath_.clear();
    archiveParts_.clear();
    error_.clear();
    gaps_.clear();
    BackupOutcome outcome = BackupOutcome::Failed;
    try {
        Run(selection, archiveName);
        outcome = !staged_             ? BackupOutcome::NothingToBackUp
                  : hooks_.cancelled() ? BackupOutcome::Aborted
                  : gaps_.empty()      ? BackupOutcome::Completed
                                       : BackupOutcome::CompletedWithGaps;
    } catch (const std::exception& error) {
        error_ = error.what();
    } catch (...) {
        error_ = "an unexpected error";
    }
    if (!unfinishedArchive_.empty())
        platform::DeleteFile(unfinishedArchive_);
    unfinishedArchive_.clear();
    for (const std::string& part : unfinishedParts_)
        platform::DeleteFile(part);
    unfinishedParts_.clear();
    if (!reservation_.empty())
        platform::DeleteFile(reservation_);
    reservation_.clear();
    if (!stagingFolder_.empty()) {
        if (OwnStagingFolder.empty())
            RemoveStagingFolder();
        else
            DeleteFolderTree(OwnStagingFolder);
    }
    if (outcome != BackupOutcome::Completed && outcome != BackupOutcome::CompletedWithGaps) {
        archivePath_.clear();
        archiveParts_.clear();
    }
    return outcome;
}

void BackupRun::Run(const std::vector<BackupTreeNode>& selection, const std::string& archiveName) {
    if (const auto shortfall =
            BackupSpaceShortfall(selection, OwnStagingFolder, encryption_.encrypt && !encryption_.password.empty(),
                                 FreeSpaceReader, [this](std::uint64_t files) {
                                     return catalog::ReportProgress(hooks_.progress, CountingCaption(files), 0);
                                 }))
        throw std::runtime_error(BackupSpaceRefusal(*shortfall));
    if (!catalog::BackupFolderWriteTest())
        throw std::runtime_error("Cannot create files in the backup folder \"" + catalog::GetBackupFolder() + "\"");
    if (OwnStagingFolder.empty()) {
        stagingFolder_ = PrepareStagingFolder() + "\\";
    } else {
        if (!platform::DirectoryExists(OwnStagingFolder))
            platform::ForceDirectories(OwnStagingFolder);
        EmptyFolder(OwnStagingFolder);
        stagingFolder_ = OwnStagingFolder + "\\";
    }
    const StagingResult staging =
        StageSelection(selection, indexLines_, stagingFolder_, hooks_.progress, hooks_.cancelled);
    staged_ = staging.Staged;
    gaps_ = staging.Gaps;
    // An archive of nothing the user chose would only look like a backup.
    if (staging.AllMissing && !hooks_.cancelled())
        throw std::runtime_error("None of the selected components could be found: " + JoinGaps(gaps_));
    catalog::SaveIndexFile(platform::JoinPath(stagingFolder_, catalog::kIndexFileName), indexLines_);
    if (!hooks_.cancelled() && staged_)
        BuildArchive(archiveName);
}

void BackupRun::BuildArchive(const std::string& archiveName) {
    hooks_.showPercent(0);
    compressor_.ClearFiles();
    compressor_.SetMaxCabSize(MaxCabSize);
    compressor_.SetEntryLimits(MaxCabFiles, MaxFolderBlocks);
    compressor_.SetSetId(NewSetId());
    const std::string folder = catalog::GetBackupFolder();
    const std::string reserved = ReserveArchiveName(folder, archiveName);
    const std::string archivePath =
        NameOnceMade ? platform::JoinPath(folder, NameOnceMade(reserved.substr(reserved.find_last_of('\\') + 1)))
                     : reserved;
    if (archivePath != reserved)
        reservation_ = UnfinishedArchivePath(reserved);
    unfinishedArchive_ = UnfinishedArchivePath(archivePath);
    partNames_.clear();
    // Every cabinet is written under its unfinished name, while the set's
    // cabinets name each other by the names they take once it is whole.
    compressor_.SetCabFileName(archivePath);
    compressor_.WriteCabinetAs = [](const std::string& cabinet) { return UnfinishedArchivePath(cabinet); };
    // Asked on the worker when a cabinet is full; the disk name is the number
    // the next cabinet has in the set, counted from 0.
    compressor_.OnGetNextCab = [this, archivePath](std::string& cabinet, std::string& disk) {
        cabinet = catalog::ArchivePartName(archivePath, std::stoi(disk) + 1);
        partNames_.push_back(cabinet);
    };
    compressor_.AddFiles(stagingFolder_, "*.*", true, false);

    // The end is announced after the compressor's own end event, so the one
    // showing the run has seen the packing end before anything else begins.
    archive::RunToEnd(compressor_, [this] { compressor_.Compress(); });

    // A failed or aborted compressor removed what it wrote itself.
    for (const std::string& part : partNames_)
        unfinishedParts_.push_back(UnfinishedArchivePath(part));
    if (hooks_.cancelled())
        return;
    if (compressor_.Failed()) {
        // Measured once the partial cabinets are gone: the space they took was the space there was.
        platform::DeleteFile(unfinishedArchive_);
        const std::uint64_t needed = FolderTreeSize(platform::ToHostPath(stagingFolder_));
        throw std::runtime_error(DiskFullReason(catalog::GetBackupFolder(), needed, compressor_.LastError())
                                     .value_or(compressor_.LastError()));
    }
    if (encryption_.encrypt && !encryption_.password.empty()) {
        EncryptArchive(archivePath);
        return;
    }
    PublishSet(archivePath, partNames_);
}

bool BackupRun::EncryptCabinet(const std::string& cabinet, const std::string& target) {
    hooks_.showPercent(0);
    const bool encrypted = archive::EncryptBackup(cabinet, target, encryption_.password, hooks_.progress);
    // Measured while the plain cabinet still takes its place, as it did while encrypting.
    const std::string failure = "Crypt Error: " + archive::LastCryptError();
    const std::optional<std::string> diskFull =
        encrypted ? std::nullopt : DiskFullReason(catalog::GetBackupFolder(), PlainArchiveSize(cabinet), failure);
    platform::DeleteFile(cabinet);
    hooks_.showPercent(100);
    if (!encrypted) {
        if (!hooks_.cancelled())
            throw std::runtime_error(diskFull.value_or(failure));
        return false;
    }
    // Cancelled after the last chunk: whoever asked is told nothing was made.
    return !hooks_.cancelled();
}

void BackupRun::EncryptArchive(const std::string& archivePath) {
    // Each cabinet of a set is encrypted on its own, named alike after the ".pak" file.
    const std::string encryptedPath = catalog::SetFileExtension(archivePath, catalog::kEncryptedArchiveExtension);
    const std::vector<std::string> plainParts = std::exchange(unfinishedParts_, {});
    const std::string plainFirst = std::exchange(unfinishedArchive_, UnfinishedArchivePath(encryptedPath));
    // From here the encrypted files hold the names and are what a failure
    // removes, beside the plain cabinets not yet encrypted.
    std::vector<std::string> leftPlain = plainParts;
    leftPlain.insert(leftPlain.begin(), plainFirst);
    const auto removePlain = [&leftPlain] {
        for (const std::string& cabinet : leftPlain)
            platform::DeleteFile(cabinet);
    };
    std::vector<std::string> encryptedParts;
    for (std::size_t index = 0; index < leftPlain.size(); ++index) {
        const bool first = index == 0;
        const std::string target =
            first ? unfinishedArchive_
                  : UnfinishedArchivePath(catalog::ArchivePartName(encryptedPath, static_cast<int>(index) + 1));
        if (!first) {
            unfinishedParts_.push_back(target);
            encryptedParts.push_back(catalog::ArchivePartName(encryptedPath, static_cast<int>(index) + 1));
        }
        bool encrypted = false;
        try {
            encrypted = EncryptCabinet(leftPlain[index], target);
        } catch (...) {
            removePlain();
            throw;
        }
        if (!encrypted) {
            removePlain();
            return;
        }
    }
    PublishSet(encryptedPath, encryptedParts);
}

void BackupRun::PublishSet(const std::string& archivePath, const std::vector<std::string>& parts) {
    // The parts first, the first part last: only a whole set is listed, and
    // a set keeps the names its cabinets give each other.
    try {
        for (const std::string& part : parts) {
            PublishArchive(UnfinishedArchivePath(part), part, false);
            archiveParts_.push_back(part);
        }
    } catch (...) {
        for (const std::string& part : archiveParts_)
            platform::DeleteFile(part);
        throw;
    }
    unfinishedParts_.clear();
    archivePath_ = PublishArchive(unfinishedArchive_, archivePath, parts.empty());
    unfinishedArchive_.clear();
}

}  // namespace backup
