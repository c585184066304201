#include "archive/cab_host_path.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/windows_paths.h"

namespace archive {

std::filesystem::path CabHostPath(const std::string& path) {
    const bool hasDrive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    if (hasDrive) return platform::ToHostPath(path);
    std::string host = path;
    std::replace(host.begin(), host.end(), '\\', '/');
    return std::filesystem::path(host);
}

bool CabFolderExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    return std::filesystem::is_directory(CabHostPath(path), error);
}

bool CabFileExists(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    return std::filesystem::is_regular_file(CabHostPath(path), error);
}

}  // namespace archive
