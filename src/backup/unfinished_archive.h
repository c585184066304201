#pragma once

#include <string>

namespace backup {

// A new archive is written under a name the catalogue does not list and takes
// its own name only once it is whole, so the catalogue never offers an archive
// cut short by a failure, a cancel or a crash.

// The archive's Windows path with ".tmp" added.
std::string UnfinishedArchivePath(const std::string& archivePath);

// Makes the unfinished file durable and gives it the archive's name. Throws
// std::runtime_error naming the file when either step fails; the unfinished
// file then stays for the caller to remove.
void PublishArchive(const std::string& unfinishedPath, const std::string& archivePath);

}  // namespace backup
