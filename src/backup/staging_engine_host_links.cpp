/*
 * Answers questions about a host path with direct system calls: what an entry is, which folder it
 * leads to, what a folder holds, where a link points, and why a path cannot serve as a folder or
 * file. lstat looks at the entry itself, stat at what it leads to. WhyNoFolder and WhyNoFile share
 * WhyUnreachable, which also fills in the stat data their type tests read. No state is kept, so an
 * answer holds for the moment of the call.
 */
#include "backup/staging_engine_host_links.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backup/staging_engine_staged_copy.h"

namespace backup {

bool IsSymbolicLink(const std::filesystem::path& hostPath) {
    struct stat info;
    return !hostPath.empty() && ::lstat(hostPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool IsRegularFile(const std::filesystem::path& hostPath) {
    struct stat info;
    return !hostPath.empty() && ::stat(hostPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Device and inode go together, as an inode number may repeat on another file system; two paths to
// one folder compare equal.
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
    // The mask drops the permission bits: mode 0100644 becomes 0100000, which equals S_IFREG.
    if (!S_ISLNK(info.st_mode))
        return HostEntry{{info.st_dev, info.st_ino}, static_cast<mode_t>(info.st_mode & S_IFMT), false};
    // Kept before stat reuses info: a link that cannot be followed, for whatever cause, is
    // identified by its own device and inode.
    const struct stat link = info;
    if (::stat(hostPath.c_str(), &info) != 0)
        return HostEntry{{link.st_dev, link.st_ino}, S_IFLNK, true};
    return HostEntry{{info.st_dev, info.st_ino}, static_cast<mode_t>(info.st_mode & S_IFMT), true};
}

std::vector<std::string> ListHostFolder(const std::filesystem::path& hostFolder, std::error_code& cause) {
    cause.clear();
    std::vector<std::string> names;
    DIR* folder = hostFolder.empty() ? nullptr : ::opendir(hostFolder.c_str());
    if (!folder) {
        // No system call ran for an empty path, so errno would hold an older error.
        cause = std::error_code(hostFolder.empty() ? ENOENT : errno, std::generic_category());
        return names;
    }
    for (;;) {
        // readdir gives null at the end and on failure alike; only errno tells them apart, so a
        // leftover value must be cleared first.
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            // The names read before a failure are still sorted and returned, so callers must look
            // at cause even when the list is not empty.
            if (errno != 0)
                cause = std::error_code(errno, std::generic_category());
            break;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(folder);
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::string> ReadLinkTarget(const std::filesystem::path& hostPath, std::error_code& cause) {
    std::filesystem::path target = std::filesystem::read_symlink(hostPath, cause);
    if (cause)
        return std::nullopt;
    return target.native();
}

namespace {

// Starts with a space so that it can be appended to a message as it is; a target that cannot be
// read adds nothing.
std::string LinkTarget(const std::filesystem::path& hostPath) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(hostPath, error);
    return error ? std::string() : " (" + target.string() + ")";
}

// Why the path leads nowhere, or nullopt with info filled in, links followed.
std::optional<std::string> WhyUnreachable(const std::filesystem::path& hostPath, struct stat& info) {
    const auto missing = [] { return QCoreApplication::translate("StagingProblems", "does not exist").toStdString(); };
    if (hostPath.empty())
        return missing();
    if (::lstat(hostPath.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? missing()
                   : QCoreApplication::translate("StagingProblems", "cannot be reached: %1")
                         .arg(QString::fromLocal8Bit(std::strerror(errno)))
                         .toStdString();
    if (!S_ISLNK(info.st_mode))
        return std::nullopt;
    // info now describes the target, so the callers' type tests judge that and not the link.
    if (::stat(hostPath.c_str(), &info) == 0)
        return std::nullopt;
    const QString target = QString::fromStdString(LinkTarget(hostPath));
    switch (errno) {
    case ELOOP: return QCoreApplication::translate("StagingProblems", "is a link loop").toStdString();
    case ENOENT:
    case ENOTDIR:
        return QCoreApplication::translate("StagingProblems", "is a link to nowhere%1").arg(target).toStdString();
    default:
        return QCoreApplication::translate("StagingProblems", "is a link that cannot be followed%1: %2")
            .arg(target, QString::fromLocal8Bit(std::strerror(errno)))
            .toStdString();
    }
}

}  // namespace

std::optional<std::string> WhyNoFolder(const std::filesystem::path& hostPath) {
    struct stat info;
    if (auto why = WhyUnreachable(hostPath, info))
        return why;
    if (!S_ISDIR(info.st_mode))
        return QCoreApplication::translate("StagingProblems", "is not a folder").toStdString();
    // The type does not show whether the folder may be listed; opening it does.
    DIR* folder = ::opendir(hostPath.c_str());
    if (!folder)
        return UnreadableReason(std::error_code(errno, std::generic_category()));
    ::closedir(folder);
    return std::nullopt;
}

// The file is not opened, so one without read permission still gives nullopt.
std::optional<std::string> WhyNoFile(const std::filesystem::path& hostPath) {
    struct stat info;
    if (auto why = WhyUnreachable(hostPath, info))
        return why;
    if (!S_ISREG(info.st_mode))
        return QCoreApplication::translate("StagingProblems", "is not a file").toStdString();
    return std::nullopt;
}

}  // namespace backup
