#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/staging_files_from_place.h"
#include "backup/staging_problems.h"
#include "catalog/components.h"
#include "catalog/progress.h"

namespace backup {

// A whole folder tree, depth-first in byte order of the names: one
// "#.<ext>" line per folder (the backed-up folder itself first, with an
// empty relative path), and each file staged as "<K>.<ext>" with archive-only
// attributes while its line keeps the source's attributes. Relative paths
// carry every name escaped (catalog::EscapeIndexName), so any name a host
// folder holds comes back as it was.
//
// The backed-up folder may itself be a link (in a prefix made by wineboot,
// My Documents links to the whole home folder) and is followed. Below it a
// symbolic link, whatever it leads to (a file, a folder, nothing), is kept as
// the link it is: staged as "<K>.link<ext>" holding its target, its line
// carrying the reparse-point attribute; the walk never follows it. The walk
// does not enter the backup folder, the staging folder or the Wine prefix,
// and does not leave the folder's file system. What the walk leaves out is
// told to the skip callback; a file or folder that cannot be read is told
// to problems, and without problems throws EStagingError naming it. Given
// fromPlace, the files are not staged but added there, for the archive to
// take from their place (StagedCopier::RecordOrReport). The backed-up folder missing as a whole
// (not there, a link to nowhere or a loop, unreadable) stages nothing, and
// the answer says why, naming it; nullopt when it was there (an empty
// folder too) or when the walk was stopped.

// Why a walk left an entry out.
enum class WalkSkip {
    OtherFileSystem,  // a folder on another file system
    ProgramFolder,    // the backup folder, the staging folder or the Wine prefix
    RepeatedFolder,   // a folder the walk is already inside of (mounted there again)
    NotAFile,         // a pipe, a device or a socket
    Vanished,         // gone between listing and copying
};

// Told the Windows path of each entry a walk leaves out, and why.
using SkipCallback = std::function<void(const std::string& path, WalkSkip reason)>;

// The component's folder, staged with the component's extension.
std::optional<std::string> CopyFolderTree(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                                          const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                                          const SkipCallback& skipped, const ProblemCallback& problems = {},
                                          FilesFromPlace* fromPlace = nullptr);

// The My Documents folder, extension ".doc".
std::optional<std::string> CopyMyDocuments(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                           const catalog::ProgressCallback& progress, const SkipCallback& skipped);

// The Favorites folder, extension ".fav".
std::optional<std::string> CopyFavorites(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                         const catalog::ProgressCallback& progress, const SkipCallback& skipped);

// The same without a skip callback, shaped as the other copy routines.
std::optional<std::string> CopyMyDocuments(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                           const catalog::ProgressCallback& progress);
std::optional<std::string> CopyFavorites(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                         const catalog::ProgressCallback& progress);

}  // namespace backup
