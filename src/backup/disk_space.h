#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace backup {

// The bytes an ordinary writer may still use on the file system of a host
// path; nullopt when the system cannot tell.
std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& hostPath);

// The sizes of the regular files in a host folder tree, added up.
std::uint64_t FolderTreeSize(const std::filesystem::path& hostFolder);

// A byte count for people: "512 bytes", "3.4 KB", "1.2 MB", "2.0 GB".
std::string ByteCountText(std::uint64_t bytes);

// When a write into folder (a Windows path) failed and the free space there
// is now below needed, the words that say the disk is full, how much was
// needed, how much is free, and what to do, with the writer's own reason
// kept in brackets; nullopt when the space was not the cause.
std::optional<std::string> DiskFullReason(const std::string& folder, std::uint64_t needed, const std::string& failure);

}  // namespace backup
