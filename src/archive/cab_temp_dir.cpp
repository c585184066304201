/*
 * Makes a private folder for temporary files, tracks the files in it, and recognises folders left
 * behind by runs that ended without cleaning up. The constructor creates and locks the folder;
 * MakeFile adds entries to files_, TakeDescriptor hands a descriptor over, and Remove or the
 * destructor deletes the files. The lock held through folder_ is what IsAbandonedCabTempFolder
 * tests for.
 */
#include "archive/cab_temp_dir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "archive/cab_error.h"
#include "archive/cab_host_path.h"
#include "platform/path_helpers.h"
#include "platform/windows_environment.h"

namespace archive {

namespace {

const char kCabFolderName[] = "CAB";
constexpr std::size_t kRandomLetters = 6;  // what mkdtemp puts for "XXXXXX"

std::string HostTemporaryFolder() {
    std::error_code error;
    const std::string folder = std::filesystem::temp_directory_path(error).string();
    return error ? std::string("/tmp") : folder;
}

std::string PrefixTemporaryFolder() {
    try {
        const std::string expanded = platform::ExpandEnvironmentStrings("%TEMP%");
        // A percent sign still present is taken as a variable that was not expanded.
        if (!expanded.empty() && expanded.find('%') == std::string::npos)
            return expanded;
    } catch (const std::exception&) {
        // An unreadable prefix has no temporary folder of its own.
    }
    return {};
}

std::string WithoutTrailingSeparator(const std::string& folder) {
    std::string stripped = platform::StripTrailingBackslash(folder);
    // The size test keeps the root "/" from becoming empty.
    if (stripped.size() > 1 && stripped.back() == '/')
        stripped.pop_back();
    return stripped;
}

}  // namespace

TCabTempFolder::TCabTempFolder() {
    std::string failure;
    // The host's folder is tried only if the prefix gives none or a step there fails; the
    // exception at the end names the last failure.
    for (const std::string& parent : {PrefixTemporaryFolder(), HostTemporaryFolder()}) {
        if (parent.empty())
            continue;
        const std::string folder = WithoutTrailingSeparator(parent);
        const std::filesystem::path hostParent = CabHostPath(folder);
        std::error_code ignored;
        std::filesystem::create_directories(hostParent, ignored);
        std::string pattern = (hostParent / (kCabFolderName + std::string(kRandomLetters, 'X'))).string();
        if (!::mkdtemp(pattern.data())) {
            failure = folder + ": " + std::strerror(errno);
            continue;
        }
        folder_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The lock belongs to this open descriptor and lasts until the destructor closes it; the
        // system also drops it when the process dies.
        if (folder_ >= 0 && ::flock(folder_, LOCK_EX | LOCK_NB) != 0) {
            ::close(folder_);
            folder_ = -1;
        }
        if (folder_ < 0) {
            failure = folder + ": " + std::strerror(errno);
            ::rmdir(pattern.c_str());
            continue;
        }
        hostPath_ = pattern;
        // A colon or a backslash marks a Windows path: "C:\Temp" gets a backslash, "/tmp" a slash.
        separator_ = folder.find('\\') == std::string::npos && folder.find(':') == std::string::npos ? '/' : '\\';
        path_ = folder + separator_ + std::filesystem::path(pattern).filename().string();
        return;
    }
    throw EFileStreamError("Cannot make a temporary folder in " + failure);
}

TCabTempFolder::~TCabTempFolder() {
    // Files go first, since rmdir removes only an empty folder and unlinkat needs folder_ still
    // open.
    for (const auto& [leaf, descriptor] : files_) {
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlinkat(folder_, leaf.c_str(), 0);
    }
    ::close(folder_);
    ::rmdir(hostPath_.c_str());
}

std::string TCabTempFolder::FilePrefix() const {
    return path_ + separator_ + kCabFolderName;
}

std::string TCabTempFolder::MakeFile() {
    // The counter only rises, so Remove does not free a name for the next file.
    const std::string leaf = kCabFolderName + std::to_string(++made_) + ".tmp";
    const int descriptor = ::openat(folder_, leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw EFileStreamError("Cannot create file \"" + path_ + separator_ + leaf + "\". " + std::strerror(errno));
    files_[leaf] = descriptor;
    return path_ + separator_ + leaf;
}

std::string TCabTempFolder::LeafOf(const std::string& name) const {
    const std::string folder = path_ + separator_;
    // The empty result matches no entry, as the keys in files_ begin with "CAB".
    if (name.compare(0, folder.size(), folder) != 0)
        return {};
    return name.substr(folder.size());
}

std::optional<int> TCabTempFolder::TakeDescriptor(const std::string& name) {
    const auto file = files_.find(LeafOf(name));
    if (file == files_.end())
        return std::nullopt;
    if (file->second < 0)
        throw EFileStreamError("Cannot open file \"" + name + "\". A temporary file is opened once");
    const int descriptor = file->second;
    // The caller owns the descriptor from here. The entry stays with -1, so the file is still
    // deleted later but its descriptor is not closed a second time.
    file->second = -1;
    return descriptor;
}

bool TCabTempFolder::Remove(const std::string& name) {
    const auto file = files_.find(LeafOf(name));
    if (file == files_.end())
        return false;
    if (file->second >= 0)
        ::close(file->second);
    ::unlinkat(folder_, file->first.c_str(), 0);
    files_.erase(file);
    return true;
}

bool IsAbandonedCabTempFolder(const std::filesystem::path& folder) {
    const std::string name = folder.filename().string();
    // Three letters plus six make nine characters, as in "CABa1B2c3"; other names are turned away
    // before anything is opened.
    if (name.size() != std::strlen(kCabFolderName) + kRandomLetters || !name.starts_with(kCabFolderName))
        return false;
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    // The lock is tried last and without waiting; a live owner holds it and makes this fail. The
    // close that follows releases the trial lock, so the answer holds for that moment only.
    const bool abandoned =
        ::fstat(descriptor, &status) == 0 && status.st_uid == ::getuid() && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close(descriptor);
    return abandoned;
}

}  // namespace archive
