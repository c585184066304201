#pragma once

#include <string>

namespace backup {

// A new archive is written under a name the catalogue does not list and takes
// its own name only once it is whole, so the catalogue never offers an archive
// cut short by a failure, a cancel or a crash. No run ever takes a name another
// file holds: two runs in one second get names a second apart.

// The archive's Windows path with ".tmp" added.
std::string UnfinishedArchivePath(const std::string& archivePath);

// Claims the first archive name from archiveName's second on that no file of
// folder (a Windows path) takes, by creating its unfinished file, readable by
// this account only, where none was. Answers the archive's Windows path.
// Throws std::runtime_error naming the file when it cannot be created.
std::string ReserveArchiveName(const std::string& folder, const std::string& archiveName);

// Makes the unfinished file durable and gives it the archive's name, or the
// first free name of a later second when a file took that name meanwhile; an
// existing file is never replaced. Answers the Windows path given. Throws
// std::runtime_error naming the file when a step fails; the unfinished file
// then stays for the caller to remove. The parts of a cabinet set name each
// other: with laterNameAllowed false, a name taken meanwhile fails instead.
std::string PublishArchive(const std::string& unfinishedPath, const std::string& archivePath,
                           bool laterNameAllowed = true);

}  // namespace backup
