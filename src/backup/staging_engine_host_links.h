#pragma once

#include <filesystem>
#include <optional>
#include <sys/types.h>

namespace backup {

// What the Windows file calls do not show about a host folder tree: Wine's
// folders are often symbolic links (My Documents to the host's Documents),
// and a link inside a tree may point anywhere, also back up the tree.

// True when the last component of a host path is a symbolic link.
bool IsSymbolicLink(const std::filesystem::path& hostPath);

// True when a host path leads, links followed, to a regular file: a pipe or
// a device among the files would block a copy or never let it end.
bool IsRegularFile(const std::filesystem::path& hostPath);

// The folder a host path leads to, links followed; nullopt when none.
struct FolderIdentity {
    dev_t Device;
    ino_t Inode;
    bool operator==(const FolderIdentity&) const = default;
};
std::optional<FolderIdentity> IdentifyFolder(const std::filesystem::path& hostPath);

}  // namespace backup
