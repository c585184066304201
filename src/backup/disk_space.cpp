/*
 * Estimates how much room a backup takes and compares it with the free space of the disks
 * involved. BackupSpaceShortfall leads the way: it measures the ticked items, BackupSpaceNeed
 * turns the sizes into generous estimates for the archive and the temporary files, and
 * FindSpaceShortfall holds these against the disks, adding them together when both folders share
 * one. BackupSpaceRefusal words the result for the user. DiskFullReason asks the same question
 * afterwards, once a write has failed. No state is kept between calls, and free space that cannot
 * be read never counts as a shortfall.
 */
#include "backup/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QCoreApplication>

#include <cstdio>

#include "backup/staging_engine_folders.h"
#include "catalog/backup_folder.h"
#include "platform/registry/wineserver_probe.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"

namespace backup {

namespace {

namespace fs = std::filesystem;

// What a cabinet adds to its data, at most: a block's header, its check
// bytes and a stored deflate block's header for each 32 KiB, an entry's
// header with its name for each file, and the cabinet's and folders' headers.
constexpr std::uint64_t kBlockSize = 32 * 1024;
constexpr std::uint64_t kBlockOverhead = 16;
constexpr std::uint64_t kEntryOverhead = 16 + 256;
constexpr std::uint64_t kCabinetOverhead = 64 * 1024;
// The registry dumps and the index, which no file size tells.
constexpr std::uint64_t kDumpsAllowance = 4 * 1024 * 1024;

// The division rounds down, so one block is added for each file and one more for the last, partly
// filled block. 100000 bytes in 2 files give 3 + 2 + 1 = 6 blocks: 96 bytes for the blocks, 544
// for the entries and 65536 for the cabinet, 166176 in all.
std::uint64_t CabinetSize(std::uint64_t bytes, std::uint64_t files) {
    const std::uint64_t blocks = bytes / kBlockSize + files + 1;
    return bytes + blocks * kBlockOverhead + files * kEntryOverhead + kCabinetOverhead;
}

// The encrypted copy: the cabinet, a tag for each chunk and a header.
std::uint64_t EncryptedSize(std::uint64_t cabinet) {
    // The tags are reckoned as 1/256 of the cabinet, so 4 MiB for 1 GiB, and the header gets the
    // same 64 KiB allowance as the cabinet's own headers.
    return cabinet + cabinet / 256 + kCabinetOverhead;
}

// The nearest folder that exists at or above a host path, for its disk.
fs::path ExistingFolderOf(fs::path path) {
    // With an error code is_directory does not throw; a path that cannot be examined counts as
    // missing. The root is its own parent, which ends the climb there, and a relative path without
    // any existing folder ends up empty, which the callers take as an unknown disk.
    std::error_code error;
    while (!path.empty() && !fs::is_directory(path, error) && path != path.parent_path())
        path = path.parent_path();
    return path;
}

// stat follows links, so a linked folder gives the device that its target is on.
std::optional<dev_t> DeviceOf(const fs::path& path) {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_dev;
}

}  // namespace

SpaceNeed BackupSpaceNeed(const SelectionSize& size, bool encrypted, bool storesCopiedFirst) {
    // The dumps are packed like the other data, so their allowance counts here as well as in the
    // temporary folder.
    const std::uint64_t cabinet = CabinetSize(size.Bytes + kDumpsAllowance, size.Files);
    SpaceNeed need;
    need.Archive = encrypted ? cabinet + EncryptedSize(cabinet) : cabinet;
    need.Temporary = kDumpsAllowance + (storesCopiedFirst ? size.ClientStoreBytes : 0);
    need.PackedData = cabinet;
    return need;
}

std::optional<SpaceShortfall> FindSpaceShortfall(const SpaceNeed& need, const std::string& archiveFolder,
                                                 const std::string& temporaryFolder,
                                                 const FreeSpaceReading& freeSpace) {
    const fs::path archives = ExistingFolderOf(platform::ToHostPath(archiveFolder));
    const fs::path temporary = ExistingFolderOf(platform::ToHostPath(temporaryFolder));
    // Gives the free space only when it is known and below the need. Exactly enough counts as
    // fitting, and an empty path or an unreadable disk also answers nullopt.
    const auto tooLittle = [&freeSpace](const fs::path& where, std::uint64_t needed) -> std::optional<std::uint64_t> {
        const std::optional<std::uint64_t> free = where.empty() ? std::nullopt : freeSpace(where);
        if (free && *free < needed)
            return free;
        return std::nullopt;
    };
    const std::optional<dev_t> archiveDevice = DeviceOf(archives);
    // Two empty optionals compare equal, so the archive's device must be known first; otherwise
    // two unknown disks would pass for one.
    if (archiveDevice && archiveDevice == DeviceOf(temporary)) {
        // PackedData is left out because on a shared disk its room passes to the cabinet. With
        // Archive 10 GB, Temporary 1 GB and PackedData 10 GB, one disk needs 11 GB; of two disks,
        // the archive's needs 10 GB and the temporary one 11 GB.
        const std::uint64_t needed = need.Archive + need.Temporary;
        if (const auto free = tooLittle(archives, needed))
            return SpaceShortfall{
                QCoreApplication::translate("DiskSpace", "the backup folder \"%1\" and the temporary folder \"%2\"")
                    .arg(QString::fromStdString(archiveFolder), QString::fromStdString(temporaryFolder))
                    .toStdString(),
                needed, *free};
        return std::nullopt;
    }
    // The archive's disk is tested first; when both disks are too small, only this shortfall is
    // reported.
    if (const auto free = tooLittle(archives, need.Archive))
        return SpaceShortfall{QCoreApplication::translate("DiskSpace", "the backup folder \"%1\"")
                                  .arg(QString::fromStdString(archiveFolder))
                                  .toStdString(),
                              need.Archive, *free};
    if (const auto free = tooLittle(temporary, need.Temporary + need.PackedData))
        return SpaceShortfall{QCoreApplication::translate("DiskSpace", "the temporary folder \"%1\"")
                                  .arg(QString::fromStdString(temporaryFolder))
                                  .toStdString(),
                              need.Temporary + need.PackedData, *free};
    return std::nullopt;
}

std::optional<SpaceShortfall> BackupSpaceShortfall(const std::vector<BackupTreeNode>& selection,
                                                   const std::string& stagingFolder, bool encrypted,
                                                   const FreeSpaceReading& freeSpace, const CountProgress& progress) {
    // An empty selection is not a lack of space, so it passes without a count.
    if (!HasCheckedItem(selection))
        return std::nullopt;
    const std::string temporary = stagingFolder.empty() ? StagingFolderPath() : stagingFolder;
    // A running wineserver may write the stores while they are read, so they are copied first.
    const bool storesCopiedFirst = platform::registry::WineserverRunning(platform::CurrentPrefix().Root());
    const SpaceNeed need =
        BackupSpaceNeed(MeasureSelection(selection, temporary, progress), encrypted, storesCopiedFirst);
    return FindSpaceShortfall(need, catalog::GetBackupFolder(), temporary, freeSpace);
}

std::string BackupSpaceRefusal(const SpaceShortfall& shortfall) {
    // A single arg call with three strings fills the places in one pass. Chained calls would also
    // replace a "%3" that happens to stand in a folder's name.
    return QCoreApplication::translate(
               "DiskSpace",
               "There is not enough free space for this backup: it needs about %1 on the disk of %2, where only %3 "
               "are free. Nothing was saved. Choose less to save (untick My Documents in the wizard, or name fewer "
               "components with --only), free some space there, or choose a backup folder on another disk.")
        .arg(QString::fromStdString(ByteCountText(shortfall.Needed)), QString::fromStdString(shortfall.Where),
             QString::fromStdString(ByteCountText(shortfall.Free)))
        .toStdString();
}

std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& hostPath) {
    struct statvfs info;
    if (hostPath.empty() || ::statvfs(hostPath.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail leaves out the blocks reserved for root and counts in units of f_frsize. The cast
    // comes first so that the product is reckoned in 64 bits even where the system's types are
    // narrower.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::uint64_t FolderTreeSize(const std::filesystem::path& hostFolder) {
    std::uint64_t total = 0;
    std::error_code error;
    // A failed step does not throw but ends the walk, and the sum so far is returned; a missing
    // folder gives 0. Links to folders are not entered, while a link to a file counts with its
    // target's size.
    for (std::filesystem::recursive_directory_iterator entry(hostFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        // A separate error code keeps a file that vanishes or cannot be examined from ending the
        // walk; it is just left out of the sum.
        std::error_code sizeError;
        if (entry->is_regular_file(sizeError)) {
            const std::uintmax_t size = entry->file_size(sizeError);
            if (!sizeError)
                total += size;
        }
    }
    return total;
}

std::string ByteCountText(std::uint64_t bytes) {
    if (bytes < 1024)
        return QCoreApplication::translate("ByteCount", "%1 bytes").arg(bytes).toStdString();
    const char* const units[] = {QT_TRANSLATE_NOOP("ByteCount", "KB"), QT_TRANSLATE_NOOP("ByteCount", "MB"),
                                 QT_TRANSLATE_NOOP("ByteCount", "GB"), QT_TRANSLATE_NOOP("ByteCount", "TB")};
    // 3500000 bytes become 3418.0 KB, then 3.34 MB, printed as "3.3 MB". The loop stops at the
    // last unit, so larger counts stay in TB.
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    for (; value >= 1024 && unit + 1 < std::size(units); ++unit)
        value /= 1024;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ", value);
    return text + QCoreApplication::translate("ByteCount", units[unit]).toStdString();
}

std::optional<std::string> DiskFullReason(const std::string& folder, std::uint64_t needed, const std::string& failure) {
    // Unlike FindSpaceShortfall, this asks about the folder itself and not its nearest existing
    // parent, so a folder that does not exist gives nullopt.
    const std::optional<std::uint64_t> free = FreeSpace(platform::ToHostPath(folder));
    if (!free || *free >= needed)
        return std::nullopt;
    return "The disk of the backup folder \"" + folder + "\" is full: the archive needed about " +
           ByteCountText(needed) + ", but only " + ByteCountText(*free) + " are free there (" + failure +
           "). Free some space on that disk or choose another backup folder, then back up again.";
}

}  // namespace backup
