#include "backup/backup_run.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRandomGenerator>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <utility>

#include "archive/backup_crypt.h"
#include "archive/cab_compressor.h"
#include "archive/run_to_end.h"
#include "backup/disk_space.h"
#include "backup/staging_engine.h"
#include "backup/unfinished_archive.h"
#include "catalog/backup_folder_check.h"
#include "catalog/backup_index.h"
#include "platform/file_attributes.h"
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

std::string JoinProblems(const std::vector<catalog::ItemProblem>& problems) {
    std::string text;
    for (const catalog::ItemProblem& problem : problems)
        text += (text.empty() ? "" : "; ") + ProblemLine(problem);
    return text;
}

void SaveProblemList(const std::string& path, const std::vector<catalog::ItemProblem>& problems) {
    std::ofstream file(platform::ToHostPath(path), std::ios::binary | std::ios::trunc);
    file << catalog::FormatProblemList(problems);
    file.close();
    if (!file)
        throw std::runtime_error("Cannot write " + path);
}

// Takes out the lines of the staged files a packing left out: an index must
// name only what its archive holds.
void DropLinesOf(std::vector<std::string>& indexLines, const std::vector<archive::TSkippedFile>& skipped) {
    std::set<std::string> names;
    for (const archive::TSkippedFile& file : skipped)
        names.insert(platform::FileNameOf(file.CabName));
    std::erase_if(indexLines, [&names](const std::string& line) {
        return names.count(catalog::ParseIndexLine(line).StagedName) != 0;
    });
}

// The compressor's entries of the files packed from their place, taken
// over from files: named by their source where a run names a file, so a
// problem names the user's file. With room for the staging folder's own
// files, which join them, so the list never has to grow.
archive::TFileList EntriesOf(FilesFromPlace&& files, std::size_t room) {
    archive::TFileList entries;
    entries.reserve(files.size() + room);
    for (FileFromPlace& file : files) {
        archive::TFileInfo entry;
        entry.SearchRec.Size = file.Size;
        entry.SearchRec.Attr = file.Attributes & ~platform::FILE_ATTRIBUTE_DIRECTORY;
        entry.SearchRec.Name = file.StagedName;
        entry.SearchRec.Time = file.Time;
        entry.FullPath = std::move(file.Source);
        entry.CabName = std::move(file.StagedName);
        entry.HostPath = std::move(file.HostPath);
        entries.push_back(std::move(entry));
    }
    FilesFromPlace().swap(files);
    return entries;
}

std::size_t FilesIn(const std::filesystem::path& folder) {
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

std::uint64_t TotalSize(const FilesFromPlace& files) {
    std::uint64_t total = 0;
    for (const FileFromPlace& file : files)
        total += file.Size;
    return total;
}

}  // namespace

std::string CompletedWithProblemsText(std::size_t problemCount) {
    // Counted apart: the translation tools read no template argument list in the call.
    const int count = static_cast<int>(problemCount);
    return QCoreApplication::translate("BackupRun",
                                       "Backup completed with problems: %n item(s) could not be saved, the archive "
                                       "holds everything else. Make them reachable again (mount the disk, mend the "
                                       "link, give read access), then back up again.",
                                       nullptr, count)
        .toStdString();
}

std::string ProblemLine(const catalog::ItemProblem& problem) {
    return problem.Reason.empty() ? problem.Item : problem.Item + ": " + problem.Reason;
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
    problems_.clear();
    BackupOutcome outcome = BackupOutcome::Failed;
    try {
        Run(selection, archiveName);
        outcome = !staged_             ? BackupOutcome::NothingToBackUp
                  : hooks_.cancelled() ? BackupOutcome::Aborted
                  : problems_.empty()  ? BackupOutcome::Completed
                                       : BackupOutcome::CompletedWithProblems;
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
    if (outcome != BackupOutcome::Completed && outcome != BackupOutcome::CompletedWithProblems) {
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
    StagingResult staging =
        StageSelection(selection, indexLines_, stagingFolder_, hooks_.progress, hooks_.cancelled);
    staged_ = staging.Staged;
    problems_ = staging.Problems;
    // An archive of nothing the user chose would only look like a backup.
    if (staging.AllMissing && !hooks_.cancelled())
        throw std::runtime_error("None of the selected components could be found: " + JoinProblems(problems_));
    catalog::SaveIndexFile(platform::JoinPath(stagingFolder_, catalog::kIndexFileName), indexLines_);
    if (!hooks_.cancelled() && staged_)
        BuildArchive(archiveName, std::move(staging.FromPlace));
}

void BackupRun::BuildArchive(const std::string& archiveName, FilesFromPlace fromPlace) {
    const std::uint64_t fromPlaceSize = TotalSize(fromPlace);
    hooks_.showPercent(0);
    compressor_.ClearFiles();
    compressor_.SetMaxCabSize(MaxCabSize);
    compressor_.MaxEntrySize = MaxEntrySize;
    compressor_.SetEntryLimits(MaxCabFiles, 0);
    compressor_.SetSetId(NewSetId());
    const std::string folder = catalog::GetBackupFolder();
    const std::string reserved = ReserveArchiveName(folder, archiveName);
    const std::string archivePath =
        NameOnceMade ? platform::JoinPath(folder, NameOnceMade(platform::FileNameOf(reserved)))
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
    // Files are packed from their place, so one may be gone, unreadable or
    // keep changing by then: it is left out and named. The index without it
    // and the list of what is missing are known only once the rest is
    // packed; they go last, in a folder of their own, so reading them needs
    // none of the others' data.
    const archive::TOnAddingFile callers = compressor_.OnAddingFile;
    compressor_.OnAddingFile = [&callers](const std::string& fullPath, const std::string& name, bool& allowAdd) {
        allowAdd = name != catalog::kIndexFileName;
        if (allowAdd && callers)
            callers(fullPath, name, allowAdd);
    };
    compressor_.AddFiles(stagingFolder_, "*.*", true, false,
                         EntriesOf(std::move(fromPlace), FilesIn(platform::ToHostPath(stagingFolder_))));
    compressor_.OnAddingFile = callers;
    compressor_.SkipUnreadableSources = true;
    const std::string index = platform::JoinPath(stagingFolder_, catalog::kIndexFileName);
    const std::string problemList = platform::JoinPath(stagingFolder_, catalog::kProblemsFileName);
    compressor_.AddLastFile(index, catalog::kIndexFileName);
    compressor_.AddLastFile(problemList, catalog::kProblemsFileName);
    compressor_.OnBeforeLastFile = [this, index, problemList] {
        std::vector<catalog::ItemProblem> all = problems_;
        for (const archive::TSkippedFile& skipped : compressor_.SkippedFiles())
            all.push_back({skipped.FullPath, skipped.Reason});
        if (all.empty())
            return;
        if (!compressor_.SkippedFiles().empty()) {
            DropLinesOf(indexLines_, compressor_.SkippedFiles());
            catalog::SaveIndexFile(index, indexLines_);
        }
        SaveProblemList(problemList, all);
    };

    // The end is announced after the compressor's own end event, so the one
    // showing the run has seen the packing end before anything else begins.
    archive::RunToEnd(compressor_, [this] { compressor_.Compress(); });

    compressor_.OnBeforeLastFile = nullptr;
    for (const archive::TSkippedFile& skipped : compressor_.SkippedFiles())
        problems_.push_back({skipped.FullPath, skipped.Reason});
    // A failed or aborted compressor removed what it wrote itself.
    for (const std::string& part : partNames_)
        unfinishedParts_.push_back(UnfinishedArchivePath(part));
    if (hooks_.cancelled())
        return;
    if (compressor_.Failed()) {
        // Measured once the partial cabinets are gone: the space they took was the space there was.
        platform::DeleteFile(unfinishedArchive_);
        const std::uint64_t needed = FolderTreeSize(platform::ToHostPath(stagingFolder_)) + fromPlaceSize;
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
    // From here the encrypted files hold the names and are what a failure
    // removes, beside the plain cabinets not yet encrypted.
    std::vector<std::string> leftPlain = std::exchange(unfinishedParts_, {});
    leftPlain.insert(leftPlain.begin(), std::exchange(unfinishedArchive_, UnfinishedArchivePath(encryptedPath)));
    const auto removePlain = [&leftPlain] {
        for (const std::string& cabinet : leftPlain)
            platform::DeleteFile(cabinet);
    };
    std::vector<std::string> encryptedParts;
    for (std::size_t index = 0; index < leftPlain.size(); ++index) {
        std::string target = unfinishedArchive_;
        if (index > 0) {
            encryptedParts.push_back(catalog::ArchivePartName(encryptedPath, static_cast<int>(index) + 1));
            target = UnfinishedArchivePath(encryptedParts.back());
            unfinishedParts_.push_back(target);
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
        unfinishedParts_.clear();
        archivePath_ = PublishArchive(unfinishedArchive_, archivePath, parts.empty());
    } catch (...) {
        // Parts without their first would be taken for another archive's.
        for (const std::string& part : archiveParts_)
            platform::DeleteFile(part);
        archiveParts_.clear();
        throw;
    }
    unfinishedArchive_.clear();
}

}  // namespace backup
