#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_selection.h"
#include "backup/selection_size.h"

namespace backup {

// The bytes an ordinary writer may still use on the file system of a host
// path; nullopt when the system cannot tell.
std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& hostPath);

// The sizes of the regular files in a host folder tree, added up.
std::uint64_t FolderTreeSize(const std::filesystem::path& hostFolder);

// A byte count for people: "512 bytes", "3.4 KB", "1.2 MB", "2.0 GB".
std::string ByteCountText(std::uint64_t bytes);

// When a write into folder (a Windows path) failed and the free space there
// is now below needed, the words that say the disk is full, how much was
// needed, how much is free, and what to do, with the writer's own reason
// kept in brackets; nullopt when the space was not the cause.
std::optional<std::string> DiskFullReason(const std::string& folder, std::uint64_t needed, const std::string& failure);

// The room a backup needs before it begins, from what its selection saves.
// The archive folder holds the cabinet, which a cabinet never makes larger
// than its data by more than a few bytes a block and a header an entry, and
// while encrypting also its encrypted copy beside it. Files are packed from
// their place, so the temporary folder holds only the registry dumps and the
// index, and the stores when they are copied first (a snapshot, while the
// prefix's wineserver runs). The packed data waits in the temporary folder
// until the cabinet is written, and gives its room back as the cabinet
// takes it: on a disk of its own the temporary folder needs that room too.
struct SpaceNeed {
    std::uint64_t Archive = 0;
    std::uint64_t Temporary = 0;
    std::uint64_t PackedData = 0;  // in the temporary folder until the cabinet is written
};
SpaceNeed BackupSpaceNeed(const SelectionSize& size, bool encrypted, bool storesCopiedFirst);

// Where a need did not fit: the folder (a Windows path, or both folders'
// words when they share a disk), what was needed there and what is free.
struct SpaceShortfall {
    std::string Where;
    std::uint64_t Needed = 0;
    std::uint64_t Free = 0;
};

// Reads the free space of a host path; nullopt when the system cannot tell.
using FreeSpaceReading = std::function<std::optional<std::uint64_t>(const std::filesystem::path& hostPath)>;

// Whether need fits into the archive folder and the temporary folder (Windows
// paths; either may not exist yet, then its nearest existing parent tells the
// disk). Folders on one file system must hold the archive and the temporary
// files together; a temporary folder on a disk of its own also the packed data. A disk
// whose free space cannot be read is taken to have room.
std::optional<SpaceShortfall> FindSpaceShortfall(const SpaceNeed& need, const std::string& archiveFolder,
                                                 const std::string& temporaryFolder,
                                                 const FreeSpaceReading& freeSpace = FreeSpace);

// Measures what selection saves and checks that it fits, before a backup
// begins: the archive into the backup folder, the temporary files into
// stagingFolder (a Windows path; empty for the program's staging folder).
// Where it does not fit, nullopt otherwise; progress hears the files counted
// (MeasureSelection), and a count it stopped is checked as far as it went.
std::optional<SpaceShortfall> BackupSpaceShortfall(const std::vector<BackupTreeNode>& selection,
                                                   const std::string& stagingFolder, bool encrypted,
                                                   const FreeSpaceReading& freeSpace = FreeSpace,
                                                   const CountProgress& progress = {});

// What the user reads when a backup is refused before it begins: the space
// needed and free, and how to ask for less.
std::string BackupSpaceRefusal(const SpaceShortfall& shortfall);

}  // namespace backup
