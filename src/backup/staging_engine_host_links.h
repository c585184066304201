#pragma once

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace backup {

// What the Windows file calls do not show about a host folder tree: Wine's
// folders are often symbolic links (My Documents to the host's home folder),
// a link inside a tree may point anywhere, also back up the tree, and a tree
// may hold other file systems.

// True when the last component of a host path is a symbolic link.
bool IsSymbolicLink(const std::filesystem::path& hostPath);

// True when a host path leads, links followed, to a regular file: a pipe or
// a device among the files would block a copy or never let it end.
bool IsRegularFile(const std::filesystem::path& hostPath);

// A file or folder on the host, whatever path leads to it.
struct HostIdentity {
    dev_t Device;
    ino_t Inode;
    bool operator==(const HostIdentity&) const = default;
};

// The folder a host path leads to, links followed; nullopt when none.
std::optional<HostIdentity> IdentifyFolder(const std::filesystem::path& hostPath);

// An entry of a folder as a walk sees it: what it leads to, links followed
// (Type holds the S_IFMT bits; S_IFLNK for a link that leads nowhere or into
// a loop), and whether it is a link itself; nullopt, with errno set, when
// the entry itself cannot be examined.
struct HostEntry {
    HostIdentity Identity;
    mode_t Type;
    bool IsLink;
};
std::optional<HostEntry> ExamineEntry(const std::filesystem::path& hostPath);

// The names in a host folder but "." and "..", in byte order so that a walk
// is the same on every run. Listed on the host, not through the Windows file
// calls: a name may hold what a Windows path cannot carry (a backslash), and
// a link that leads nowhere is an entry too. cause receives why the folder
// could not be read in full (cleared otherwise).
std::vector<std::string> ListHostFolder(const std::filesystem::path& hostFolder, std::error_code& cause);

// The target of a symbolic link as it is written in the link; nullopt, with
// cause, when it cannot be read.
std::optional<std::string> ReadLinkTarget(const std::filesystem::path& hostPath, std::error_code& cause);

// Why a host path leads to no folder the walk can list, in words that follow
// the path ("does not exist", "is a link to nowhere (/mnt/disk)", "is a link
// loop", "is not a folder", "cannot be read: Permission denied"); nullopt
// when it leads to a readable folder, however empty.
std::optional<std::string> WhyNoFolder(const std::filesystem::path& hostPath);

// The same for a file: nullopt when the path leads to a regular file.
std::optional<std::string> WhyNoFile(const std::filesystem::path& hostPath);

}  // namespace backup
