#pragma once

#include <string>
#include <vector>

namespace catalog {

// The files of an archive on disk: an archive of one cabinet is its file, a
// cabinet set is its first part (the archive's own file) and the parts named
// after it (ArchivePartName), which go wherever it goes.

// The Windows paths of the parts after the first of the archive at
// archivePath (a Windows path) that lie beside it, from part 2 on, up to
// the first missing one; empty for an archive of one cabinet.
std::vector<std::string> ArchivePartPaths(const std::string& archivePath);

// Deletes the archive's own file, then its parts after the first. True when
// its own file is gone; when it stays, so do its parts.
bool DeleteArchive(const std::string& archivePath);

}  // namespace catalog
