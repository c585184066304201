#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The running program's own file, as a host path.
std::filesystem::path ExecutablePath();

// True when the file name ends in ".exe" in any letter case: such a name is
// cut before that ending to find the names of the files that live beside it.
bool HasExeEnding(const std::string& fileName);

}  // namespace platform
