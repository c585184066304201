/*
 * Carries out listing, deletion, folder creation and copying with POSIX calls. Functions that take
 * a Windows path map it with ToHostPath first, and an empty result counts as a failure. Both file
 * copy calls end in CopyRegularFile, which checks source and destination, moves the bytes with
 * CopyContents, then sets attributes and times, and removes the destination if one of these steps
 * fails. Errors travel in errno until LastError picks them up, so nothing that may overwrite errno
 * can come between.
 */
#include "platform/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/file_descriptor.h"
#include "platform/windows_paths.h"

namespace platform {

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr const char* kDosAttributeName = "user.DOSATTRIB";

// Follows links, so a link is judged by its target. When stat fails, errno still holds the reason
// for the caller.
std::optional<struct stat> StatHost(const std::filesystem::path& hostPath) {
    struct stat info;
    if (hostPath.empty() || ::stat(hostPath.c_str(), &info) != 0)
        return std::nullopt;
    return info;
}

// Permissions and the hidden/system record travel with the copy, as Windows
// copies attributes. The record goes first: it needs write permission, which
// a read-only source's permissions would take away.
bool CopySourceAttributes(int source, int destination, const struct stat& sourceInfo) {
    char data[256];
    const ssize_t length = ::fgetxattr(source, kDosAttributeName, data, sizeof data);
    // A source without a record, or with one longer than the buffer, leaves the destination with
    // none, so a replaced file does not keep its old hidden or system bits.
    if (length >= 0)
        ::fsetxattr(destination, kDosAttributeName, data, static_cast<size_t>(length), 0);
    else
        ::fremovexattr(destination, kDosAttributeName);
    // Unlike the mode given to open, this one is not trimmed by the umask, so the copy gets the
    // source's exact permissions.
    return ::fchmod(destination, sourceInfo.st_mode & 07777) == 0;
}

// A replaced destination is writable (a read-only one is refused), so only a
// hidden/system record left on it stands between it and archive only.
void ClearStoredAttributes(int destination) {
    ::fremovexattr(destination, kDosAttributeName);
}

// An entry whose target cannot be examined is no failure when it has
// vanished or is a link that leads nowhere (a dangling link, a link loop).
bool LeadsNowhere(const std::filesystem::path& hostPath) {
    struct stat info;
    return ::lstat(hostPath.c_str(), &info) != 0 ? errno == ENOENT : S_ISLNK(info.st_mode);
}

std::error_code LastError() {
    return std::error_code(errno, std::generic_category());
}

// The source is opened and checked before the destination is touched, because opening the
// destination already empties it.
std::error_code CopyRegularFile(const std::filesystem::path& source, const std::filesystem::path& destination,
                                bool failIfExists, CopiedAttributes attributes) {
    if (source.empty() || destination.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);

    // Opened without waiting, so that a pipe without a writer cannot hold the
    // call before the check below turns it away.
    FileDescriptor input(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat sourceInfo;
    // Examined through the descriptor, so the file checked is the file copied even if the path is
    // renamed meanwhile.
    if (input.Get() < 0 || ::fstat(input.Get(), &sourceInfo) != 0)
        return LastError();
    if (S_ISDIR(sourceInfo.st_mode))
        return std::make_error_code(std::errc::is_a_directory);
    if (!S_ISREG(sourceInfo.st_mode))
        return std::make_error_code(std::errc::operation_not_supported);

    // A dangling link does not count as existing here: the open below creates the file it points
    // to, or, with O_EXCL, refuses the link.
    if (const std::optional<struct stat> existing = StatHost(destination)) {
        if (failIfExists)
            return std::make_error_code(std::errc::file_exists);
        if (S_ISDIR(existing->st_mode))
            return std::make_error_code(std::errc::is_a_directory);
        // The mode bits are tested here because open alone would let a privileged process write to
        // a read-only file.
        if (!(existing->st_mode & kAnyWrite))
            return std::make_error_code(std::errc::permission_denied);
        // Truncating the destination would destroy the source itself.
        if (existing->st_dev == sourceInfo.st_dev && existing->st_ino == sourceInfo.st_ino)
            return std::make_error_code(std::errc::invalid_argument);
    }

    const bool fromSource = attributes == CopiedAttributes::FromSource;
    // Owner write is added for the attribute record: a 0444 source is created as 0644, and
    // CopySourceAttributes then sets the final 0444.
    const mode_t createMode = fromSource ? (sourceInfo.st_mode & 0777) | S_IWUSR : 0666;
    // O_EXCL covers the time since the check above: a file that appeared in between is refused,
    // not truncated.
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    FileDescriptor output(::open(destination.c_str(), flags, createMode));
    if (output.Get() < 0)
        return LastError();
    if (!fromSource)
        ClearStoredAttributes(output.Get());
    // Times are set after the contents, since writing moves the modification time. Close ends the
    // chain because some file systems report a failed write only then.
    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    if (CopyContents(input.Get(), output.Get()) &&
        (!fromSource || CopySourceAttributes(input.Get(), output.Get(), sourceInfo)) &&
        ::futimens(output.Get(), times) == 0 && output.Close())
        return {};
    // Taken before unlink, which may overwrite errno. A replaced file is removed too, as its old
    // contents went when it was opened.
    const std::error_code failure = LastError();
    ::unlink(destination.c_str());
    return failure;
}

}  // namespace

std::vector<FileEntry> FindFiles(std::string_view folder, bool includeFolders, std::error_code* cause) {
    std::error_code unused;
    std::error_code& failure = cause ? *cause : unused;
    failure.clear();
    std::vector<FileEntry> entries;
    const std::filesystem::path hostFolder = ToHostPath(folder);
    if (hostFolder.empty()) {
        failure = std::make_error_code(std::errc::no_such_file_or_directory);
        return entries;
    }
    DIR* directory = ::opendir(hostFolder.c_str());
    if (!directory) {
        failure = LastError();
        return entries;
    }
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared on each round because calls in the loop body may have set it.
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (!entry) {
            if (errno != 0)
                failure = LastError();
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const std::filesystem::path hostPath = hostFolder / entry->d_name;
        const std::optional<struct stat> info = StatHost(hostPath);
        if (!info) {
            // Saved before LeadsNowhere calls lstat, which may change errno. Among unreadable
            // entries the first one's error is kept, and the listing goes on.
            const int error = errno;
            if (!failure && !LeadsNowhere(hostPath))
                failure = std::error_code(error, std::generic_category());
            continue;
        }
        const bool isFolder = S_ISDIR(info->st_mode);
        if (isFolder && !includeFolders)
            continue;
        // This looks at the file a second time, so an entry that vanished since the first look is
        // left out.
        const std::optional<uint32_t> attributes = GetHostFileAttributes(hostPath);
        if (!attributes)
            continue;
        entries.push_back(FileEntry{std::string(name), *attributes, isFolder ? 0 : static_cast<uint64_t>(info->st_size),
                                    static_cast<std::int64_t>(info->st_mtim.tv_sec)});
    }
    ::closedir(directory);
    std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return a.Name < b.Name; });
    return entries;
}

bool FileExists(std::string_view path) {
    const std::optional<struct stat> info = StatHost(ToHostPath(path));
    return info && !S_ISDIR(info->st_mode);
}

bool DirectoryExists(std::string_view path) {
    const std::optional<struct stat> info = StatHost(ToHostPath(path));
    return info && S_ISDIR(info->st_mode);
}

// Unlike ForceDirectories, this fails when the folder is already there.
bool CreateDirectory(std::string_view path) {
    const std::filesystem::path hostPath = ToHostPath(path);
    return !hostPath.empty() && ::mkdir(hostPath.c_str(), 0777) == 0;
}

bool ForceDirectories(std::string_view path) {
    const std::filesystem::path hostPath = ToHostPath(path);
    if (hostPath.empty())
        return false;
    // The first two characters are taken as the drive: for "C:\a\b" the walk starts at the host
    // path of "C:" and adds the remaining components one at a time.
    const std::filesystem::path driveRoot = ToHostPath(path.substr(0, 2));
    std::filesystem::path level = driveRoot;
    for (const auto& component : hostPath.lexically_relative(driveRoot)) {
        // The relative path is "." when the requested folder is the drive root itself.
        if (component == ".")
            continue;
        level /= component;
        // EEXIST also comes back when a plain file has the name. Then the next mkdir fails, or the
        // check after the loop finds no folder.
        if (::mkdir(level.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    const std::optional<struct stat> info = StatHost(hostPath);
    return info && S_ISDIR(info->st_mode);
}

bool DeleteFile(std::string_view path) {
    const std::filesystem::path hostPath = ToHostPath(path);
    struct stat info;
    // lstat judges a link by itself, so a link to a folder or to a read-only file is removed and
    // its target stays.
    if (hostPath.empty() || ::lstat(hostPath.c_str(), &info) != 0 || S_ISDIR(info.st_mode))
        return false;
    if (S_ISREG(info.st_mode) && !(info.st_mode & kAnyWrite))
        return false;  // Windows will not delete a read-only file
    return ::unlink(hostPath.c_str()) == 0;
}

bool RemoveDirectory(std::string_view path) {
    const std::filesystem::path hostPath = ToHostPath(path);
    return !hostPath.empty() && ::rmdir(hostPath.c_str()) == 0;
}

// copy_file_range where the file systems allow it (it can share blocks),
// sendfile otherwise.
bool CopyContents(int source, int destination) {
    // Each call is asked for at most 1 GiB, and the loop ends when one returns 0, the end of the
    // source. A 2.5 GiB file takes at least three copying calls and a last one returning 0.
    constexpr size_t kChunk = size_t{1} << 30;
    bool useCopyRange = true;
    for (;;) {
        ssize_t copied;
        if (useCopyRange) {
            copied = ::copy_file_range(source, nullptr, destination, nullptr, kChunk, 0);
            // These errors are taken to mean that the call does not work for this pair of files.
            // With null offsets it moves the descriptors' own positions, so sendfile goes on
            // exactly where it stopped.
            if (copied < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EPERM)) {
                useCopyRange = false;
                continue;
            }
        } else {
            copied = ::sendfile(destination, source, nullptr, kChunk);
        }
        if (copied < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (copied == 0)
            return true;
    }
}

bool CopyHostFile(const std::filesystem::path& source, const std::filesystem::path& destination, bool failIfExists,
                  CopiedAttributes attributes, std::error_code* cause) {
    const std::error_code failure = CopyRegularFile(source, destination, failIfExists, attributes);
    if (cause)
        *cause = failure;
    return !failure;
}

bool CopyFile(std::string_view source, std::string_view destination, bool failIfExists) {
    return CopyHostFile(ToHostPath(source), ToHostPath(destination), failIfExists);
}

}  // namespace platform
