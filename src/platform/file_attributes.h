#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr uint32_t FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// Windows attribute bits as Wine shows and keeps them on a host file:
// read-only means no write permission for anyone (owner, group or others);
// hidden and system live in the "user.DOSATTRIB" extended attribute as the
// text "0x<hex>"; a name starting with "." always reads as hidden; a folder is
// DIRECTORY, a regular file is always ARCHIVE. Symbolic links are followed.
// nullopt when the file does not exist.
std::optional<uint32_t> GetHostFileAttributes(const std::filesystem::path& hostPath);

// Writes read-only, hidden and system back the way Wine does: setting
// read-only takes every write permission from a file (folders keep theirs),
// clearing it gives write permission to whoever may read, within the umask;
// the other bits cannot be kept and are ignored. Where the file system refuses extended
// attributes, hidden and system are dropped and read-only still applies.
// False when the file does not exist or its permissions cannot be changed.
bool SetHostFileAttributes(const std::filesystem::path& hostPath, uint32_t attributes);

// Gives a host file or folder the permissions a new one of this user gets:
// 0666 for a file, 0777 for a folder, without the bits of the umask, whatever
// private permissions it had. A symbolic link has none of its own and is
// left alone, as is what it leads to. False when the path is no file or
// folder or its permissions cannot be changed.
bool SetOrdinaryMode(const std::filesystem::path& hostPath);

// The same on a Windows path (see windows_paths.h).
std::optional<uint32_t> GetFileAttributes(std::string_view path);
bool SetFileAttributes(std::string_view path, uint32_t attributes);

}  // namespace platform
