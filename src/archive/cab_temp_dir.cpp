#include "archive/cab_temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <unistd.h>

#include "archive/cab_host_path.h"
#include "platform/path_helpers.h"
#include "platform/windows_environment.h"

namespace archive {

namespace {

const char kCabFolderName[] = "CAB";

std::mutex cabTempDirMutex;
std::string cabTempDir;

bool IsUsable(const std::string& expanded) {
    return !expanded.empty() && expanded.find('%') == std::string::npos;
}

// The system's temporary-files folder as the prefix's Windows gives it; the
// host's own when the prefix defines none, so temporary files never land in
// the working folder or inside a prefix that does not exist.
std::string SystemTemporaryFolder() {
    try {
        const std::string expanded = platform::ExpandEnvironmentStrings("%TEMP%");
        if (IsUsable(expanded)) return expanded;
    } catch (const std::exception&) {
        // An unreadable prefix has no temporary folder of its own.
    }
    std::error_code error;
    return std::filesystem::temp_directory_path(error).string();
}

}  // namespace

std::string CabTempDirIn(const std::string& temporaryFolder) {
    std::string folder = platform::StripTrailingBackslash(temporaryFolder);
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "\\" + kCabFolderName;
}

std::string GetCabTempDir() {
    std::string folder;
    {
        std::lock_guard lock(cabTempDirMutex);
        if (cabTempDir.empty()) cabTempDir = CabTempDirIn(SystemTemporaryFolder());
        folder = cabTempDir;
    }
    if (!CabFolderExists(folder)) {
        std::error_code error;
        std::filesystem::create_directories(CabHostPath(folder), error);
    }
    return folder;
}

std::string MakeCabTempFile(const std::string& folder) {
    static std::mutex uniqueMutex;
    static std::mt19937 generator{std::random_device{}()};
    for (int attempt = 0; attempt < 65535; ++attempt) {
        unsigned unique;
        {
            std::lock_guard lock(uniqueMutex);
            unique = std::uniform_int_distribution<unsigned>(1, 0xFFFF)(generator);
        }
        char leaf[16];
        std::snprintf(leaf, sizeof leaf, "%s%X.tmp", kCabFolderName, unique);
        const std::string name = platform::StripTrailingBackslash(folder) + "\\" + leaf;
        const int handle = ::open(CabHostPath(name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (handle >= 0) {
            ::close(handle);
            return name;
        }
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace archive
