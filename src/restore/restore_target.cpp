/*
 * Turns a Windows path into the real host path that restored data will take, and finds an unused
 * name inside a folder. ResolveHostTarget has two ways to succeed: an entry already there is
 * resolved through its links and checked for kind, while for a missing one the parent folder is
 * made and resolved. Failures come back as an empty result with the text in reason.
 */
#include "restore/restore_target.h"

#include <sys/stat.h>

#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace restore {

namespace {

// lstat looks at the link itself, so a link whose destination is gone still counts as present;
// canonical then fails on it and the path is refused.
bool Exists(const std::filesystem::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace

std::optional<HostTarget> ResolveHostTarget(const std::string& windowsPath, bool isFolder, std::string& reason) {
    const std::string target = platform::StripTrailingBackslash(windowsPath);
    const std::filesystem::path host = platform::ToHostPath(target);
    const auto lastSeparator = target.find_last_of('\\');
    if (host.empty() || lastSeparator == std::string::npos) {
        reason = "\"" + windowsPath + "\" is no place on a drive of this prefix";
        return std::nullopt;
    }
    std::error_code error;
    if (Exists(host)) {
        const std::filesystem::path real = std::filesystem::canonical(host, error);
        if (error) {
            reason = "\"" + windowsPath + "\" cannot be reached: " + error.message();
            return std::nullopt;
        }
        if (std::filesystem::is_directory(real, error) != isFolder) {
            reason = "\"" + windowsPath + "\" is " + (isFolder ? "a file, not a folder" : "a folder, not a file");
            return std::nullopt;
        }
        return HostTarget{real, true};
    }
    const std::string folder = target.substr(0, lastSeparator);
    if (!platform::ForceDirectories(folder)) {
        reason = "the folder \"" + folder + "\" cannot be made";
        return std::nullopt;
    }
    // canonical needs a path that exists, so only the folder is resolved and the last name is
    // joined on afterwards.
    const std::filesystem::path realFolder = std::filesystem::canonical(platform::ToHostPath(folder), error);
    if (error) {
        reason = "the folder \"" + folder + "\" cannot be reached: " + error.message();
        return std::nullopt;
    }
    return HostTarget{realFolder / host.filename(), false};
}

std::filesystem::path FreePathIn(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::path path = folder / name;
    for (int number = 2; Exists(path); ++number)
        path = folder / (name + " " + std::to_string(number));
    return path;
}

}  // namespace restore
