#pragma once

#include <filesystem>
#include <string>

namespace app {

// Files that come with the program (program information, help, unit
// templates) lie beside the executable in a build, and in
// <prefix>/share/quorvex-backup when installed (the executable in
// <prefix>/bin); these are host paths, not Windows paths of the prefix. The
// name is the executable's file name cut before its first ".exe" (in any
// letter case) when it has one, else the whole file name, followed by ext:
// "backup" gives "backup.sys", "Tool.EXE" gives "Tool.sys".
std::filesystem::path AppFilePathFor(const std::filesystem::path& executable, const std::string& ext);

// The same beside the running executable, or in the installed data folder
// when it is not beside it but there.
std::filesystem::path AppFilePath(const std::string& ext);

// A file shipped with the program by its own name: beside executable, or in
// the installed data folder when it is not beside it but there.
std::filesystem::path ShippedFileFor(const std::filesystem::path& executable, const std::string& name);
std::filesystem::path ShippedFile(const std::string& name);

// The installed data folder of an executable in <prefix>/bin.
std::filesystem::path InstalledDataFolder(const std::filesystem::path& executable);

// The program's folders of the user's own, each named quorvex-backup:
// settings in $XDG_CONFIG_HOME (~/.config), logs in $XDG_STATE_HOME
// (~/.local/state), what can be made anew in $XDG_CACHE_HOME (~/.cache).
// A variable that is unset or not an absolute path counts as unset.
std::filesystem::path UserConfigFolder();
std::filesystem::path UserStateFolder();
std::filesystem::path UserCacheFolder();

}  // namespace app
