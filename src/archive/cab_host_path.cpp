/*
 * Maps kept paths to host paths, splits them and tests what they name. A path with a drive goes to
 * platform::ToHostPath; in others backslashes merely become slashes. The existence tests go
 * through CabHostPath, while the splitting functions work on the text alone.
 */
#include "archive/cab_host_path.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/windows_paths.h"

namespace archive {

std::filesystem::path CabHostPath(const std::string& path) {
    const bool hasDrive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    if (hasDrive)
        return platform::ToHostPath(path);
    std::string host = path;
    std::replace(host.begin(), host.end(), '\\', '/');
    return std::filesystem::path(host);
}

std::string FolderPart(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    // The separator stays with the folder, so both parts joined give the path back: "a\b.txt"
    // splits into "a\" and "b.txt".
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

std::string FileNamePart(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool CabFolderExists(const std::string& path) {
    if (path.empty())
        return false;
    // The error_code form turns a file-system error into false instead of an exception.
    std::error_code error;
    return std::filesystem::is_directory(CabHostPath(path), error);
}

bool CabFileExists(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code error;
    return std::filesystem::is_regular_file(CabHostPath(path), error);
}

}  // namespace archive
