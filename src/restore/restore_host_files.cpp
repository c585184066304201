#include "restore/restore_host_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_system.h"

namespace restore {

namespace {

thread_local bool removalFailed = false;

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
    const int result = (type == FTW_DP || type == FTW_D) ? ::rmdir(path) : ::unlink(path);
    if (result != 0) removalFailed = true;
    return 0;
}

bool SyncOpened(const std::filesystem::path& path, int flags, int (*sync)(int)) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0) return false;
    const bool synced = sync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

}  // namespace

PlaceResult PlaceStagedFile(const std::filesystem::path& staged, const std::filesystem::path& destination,
                            std::string& reason) {
    struct stat info;
    if (::lstat(staged.c_str(), &info) != 0) {
        if (errno == ENOENT) return PlaceResult::Missing;
        reason = LastErrorText();
        return PlaceResult::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "the staged file is no regular file";
        return PlaceResult::Failed;
    }
    if (::rename(staged.c_str(), destination.c_str()) == 0) return PlaceResult::Placed;
    if (errno != EXDEV) {
        reason = LastErrorText();
        return PlaceResult::Failed;
    }
    // A read-only file left by an earlier line of the same name would refuse the copy.
    ::unlink(destination.c_str());
    if (platform::CopyHostFile(staged, destination, false)) return PlaceResult::Placed;
    reason = "cannot be copied from the staging folder";
    return PlaceResult::Failed;
}

bool RemoveHostTree(const std::filesystem::path& root) {
    removalFailed = false;
    if (::nftw(root.c_str(), RemoveEntry, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) != 0) return false;
    struct stat info;
    return !removalFailed && ::lstat(root.c_str(), &info) != 0;
}

bool SyncFileSystem(const std::filesystem::path& path) { return SyncOpened(path, O_RDONLY, ::syncfs); }

bool SyncFile(const std::filesystem::path& file) { return SyncOpened(file, O_RDONLY, ::fsync); }

bool SyncFolder(const std::filesystem::path& folder) { return SyncOpened(folder, O_RDONLY | O_DIRECTORY, ::fsync); }

std::string LastErrorText() { return std::strerror(errno); }

}  // namespace restore
