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

std::optional<FolderIdentity> IdentifyFolder(const std::filesystem::path& hostPath) {
    struct stat info;
    if (hostPath.empty() || ::stat(hostPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderIdentity{info.st_dev, info.st_ino};
}

}  // namespace backup
