#include "backup/unfinished_archive.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/windows_paths.h"

namespace backup {

namespace {

bool SyncFile(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = ::fsync(descriptor) == 0;
    return ::close(descriptor) == 0 && synced;
}

}  // namespace

std::string UnfinishedArchivePath(const std::string& archivePath) {
    return archivePath + ".tmp";
}

void PublishArchive(const std::string& unfinishedPath, const std::string& archivePath) {
    const std::filesystem::path from = platform::ToHostPath(unfinishedPath);
    const std::filesystem::path to = platform::ToHostPath(archivePath);
    if (from.empty() || to.empty())
        errno = EINVAL;
    if (from.empty() || to.empty() || !SyncFile(from) || ::rename(from.c_str(), to.c_str()) != 0)
        throw std::runtime_error("Cannot make \"" + archivePath + "\" from \"" + unfinishedPath +
                                 "\": " + std::strerror(errno));
}

}  // namespace backup
