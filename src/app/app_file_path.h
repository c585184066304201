#pragma once

#include <filesystem>
#include <string>

namespace app {

// Files that come with the program (program information, help, options) lie
// beside the executable on the host, so these are host paths, not Windows
// paths of the prefix. The name is the executable's file name cut before its
// first ".exe" (in any letter case) when it has one, else the whole file name,
// followed by ext: "backup" gives "backup.sys", "Tool.EXE" gives "Tool.sys".
std::filesystem::path AppFilePathFor(const std::filesystem::path& executable, const std::string& ext);

// The same beside the running executable.
std::filesystem::path AppFilePath(const std::string& ext);

}  // namespace app
