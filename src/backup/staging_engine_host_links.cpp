#include "backup/staging_engine_host_links.h"

#include <sys/stat.h>

namespace backup {

bool IsSymbolicLink(const std::filesystem::path& hostPath) {
    struct stat info;
    return !hostPath.empty() && ::lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsRegularFile(const std::filesystem::path& hostPath) {
    struct stat info;
    return !hostPath.empty() && ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<HostIdentity> IdentifyFolder(const std::filesystem::path& hostPath) {
    struct stat info;
    if (hostPath.empty() || ::stat(hostPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return HostIdentity{info.st_dev, info.st_ino};
}

std::optional<HostEntry> ExamineEntry(const std::filesystem::path& hostPath) {
    struct stat info;
    if (hostPath.empty() || ::lstat(hostPath.c_str(), &info) != 0)
        return std::nullopt;
    const bool isLink = S_ISLNK(info.st_mode);
    if (isLink && ::stat(hostPath.c_str(), &info) != 0)
        return std::nullopt;
    return HostEntry{{info.st_dev, info.st_ino}, static_cast<mode_t>(info.st_mode & S_IFMT), isLink};
}

}  // namespace backup
