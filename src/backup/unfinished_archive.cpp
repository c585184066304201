/*
 * Carries a new archive from a claimed name to its final one. ReserveArchiveName creates the empty
 * unfinished file that holds the name, the caller fills it, and PublishArchive syncs it and moves
 * it into place. Both take later candidates from FirstFreeName, whose listing may be out of date
 * at once, so a system call that fails with EEXIST has the last word and sends them on to the next
 * name.
 */
#include "backup/unfinished_archive.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "catalog/archive_names.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace backup {

namespace {

bool SyncFile(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    // The close stands first so that the descriptor is released even when fsync failed.
    return ::close(descriptor) == 0 && synced;
}

// The first name from name on that no file or folder of folder takes.
std::string FirstFreeName(const std::string& folder, std::string name) {
    const std::vector<platform::FileEntry> files = platform::FindFiles(folder, true);
    // With "05-03-2024 10-20-30.pak" in the folder, "05-03-2024 10-20-30.qvx" counts as taken and
    // "05-03-2024 10-20-31.qvx" is tried next, against the same listing.
    while (std::any_of(files.begin(), files.end(),
                       [&](const platform::FileEntry& file) { return catalog::BackupNameTakenBy(name, file.Name); }))
        name = catalog::NextBackupFileName(name);
    return name;
}

// Fails with EEXIST rather than replace a file at to. Where the file system
// refuses the flag, a hard link gives the same promise.
bool MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these errors lead to the hard link; any other, EEXIST among them, stays in errno for
    // PublishArchive to judge.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

std::string UnfinishedArchivePath(const std::string& archivePath) {
    return archivePath + ".tmp";
}

std::string ReserveArchiveName(const std::string& folder, const std::string& archiveName) {
    std::string name = archiveName;
    while (true) {
        name = FirstFreeName(folder, name);
        const std::string archivePath = platform::JoinPath(folder, name);
        const std::string unfinishedPath = UnfinishedArchivePath(archivePath);
        const std::filesystem::path unfinished = platform::ToHostPath(unfinishedPath);
        // O_EXCL makes the creation itself the claim: of two runs that found the same name free,
        // one gets the file and the other EEXIST.
        const int descriptor =
            unfinished.empty() ? -1 : ::open(unfinished.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            ::close(descriptor);
            return archivePath;
        }
        // An empty host path never reached open, so errno says nothing about it and EINVAL stands
        // in.
        if (unfinished.empty() || errno != EEXIST)
            throw std::runtime_error("Cannot create \"" + unfinishedPath +
                                     "\": " + std::strerror(unfinished.empty() ? EINVAL : errno));
        // Another run claimed the name between the listing and the creation.
        name = catalog::NextBackupFileName(name);
    }
}

std::string PublishArchive(const std::string& unfinishedPath, const std::string& archivePath,
                           bool laterNameAllowed) {
    const auto failed = [&](int error) {
        return std::runtime_error("Cannot make \"" + archivePath + "\" from \"" + unfinishedPath +
                                  "\": " + std::strerror(error));
    };
    const std::filesystem::path from = platform::ToHostPath(unfinishedPath);
    if (from.empty() || platform::ToHostPath(archivePath).empty())
        throw failed(EINVAL);
    // The data must be on disk before the rename, or a crash could leave the final name on a file
    // cut short.
    if (!SyncFile(from))
        throw failed(errno);
    const std::string folder = platform::FolderOf(archivePath);
    // Kept because NextBackupFileName answers a ".qvx" name even for a ".pak" one; the loop puts
    // the extension back on each later name.
    const std::string extension = catalog::HasEncryptedExtensionExactCase(archivePath)
                                      ? catalog::kEncryptedArchiveExtension
                                      : catalog::kPlainArchiveExtension;
    std::string path = archivePath;
    while (!MoveWithoutReplacing(from, platform::ToHostPath(path))) {
        if (errno != EEXIST || !laterNameAllowed)
            throw failed(errno);
        const std::string next = FirstFreeName(folder, catalog::NextBackupFileName(platform::FileNameOf(path)));
        path = platform::JoinPath(folder, catalog::SetFileExtension(next, extension));
    }
    return path;
}

}  // namespace backup
