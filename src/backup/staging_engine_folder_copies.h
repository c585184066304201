#pragma once

#include <string>
#include <vector>

#include "backup/staging_engine_progress.h"

namespace backup {

// A whole folder tree, depth-first in search order: one "#.<ext>" line per
// folder (the backed-up folder itself first, with an empty relative path),
// and each file staged as "<K>.<ext>" with archive-only attributes while its
// line keeps the source's attributes. Symbolic links are followed, except a
// link back to a folder the walk is inside of, which would never end; pipes,
// devices and sockets are no files to back up and are left out.

// The My Documents folder, extension ".doc".
void CopyMyDocuments(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                     const ProgressCallback& progress);

// The Favorites folder, extension ".fav".
void CopyFavorites(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                   const ProgressCallback& progress);

}  // namespace backup
