#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Windows paths are mapped onto the current Wine prefix at the moment of each
// file operation, the way Wine itself resolves them.
//
// "C:\a\B" becomes <prefix>/dosdevices/c:/a/b. Either slash separates
// components; "." is dropped and ".." climbs one level but never above the
// drive root, as Windows normalises a full path. Each component that exists
// is matched without regard to case (an exact match wins; among several
// case-insensitive matches the first in byte order); components that do not
// exist yet are kept as written, so the result can name a file to be created.
//
// Only absolute paths with a drive letter ("C:", "C:\...") map. Relative,
// drive-relative ("C:x"), rooted-without-drive ("\x") and UNC paths have no
// fixed meaning without a Windows current directory and give the empty path,
// on which every file operation fails.
std::filesystem::path ToHostPath(std::string_view windowsPath);

// Host -> Windows: the drive whose dosdevices target is the longest prefix of
// the host path (on a usual prefix Z: is "/"), drive letter upper-case, the
// rest joined with backslashes ("C:\" for a drive root). nullopt when no drive
// maps it or when a component holds a backslash, which no Windows name can.
std::optional<std::string> ToWindowsPath(const std::filesystem::path& hostPath);

}  // namespace platform
