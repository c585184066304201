#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// What the window's start-up does before its first window, for a command:
// the prefix must exist, the user profiles are read, the options file is
// loaded and the backup folder fixed from it. Why it cannot, or nothing.
std::optional<std::string> LoadProgramSettings();

// Makes a folder given on the command line (a host path, relative to the
// current folder or absolute) the backup folder of this run. Why it cannot,
// or nothing.
std::optional<std::string> UseFolderArgument(const std::string& folder);

// Where a Windows path of the prefix lies, as a user would name it: through
// the prefix's drive links, to the real folder.
std::filesystem::path HostPathOf(const std::string& windowsPath);

}  // namespace app
