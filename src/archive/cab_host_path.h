#pragma once

#include <filesystem>
#include <string>

namespace archive {

// The host file a cabinet component's path names. The components keep paths
// as they were given (Windows paths from the program, host paths from tools
// and tests) and map them only at the moment of a file operation; backslashes
// always separate folders.
std::filesystem::path CabHostPath(const std::string& path);

// The folder part of a path, up to and including its last separator, and the
// file-name part after it; both separators count.
std::string FolderPart(const std::string& path);
std::string FileNamePart(const std::string& path);

// The plain file-system test; an empty path does not exist.
bool CabFolderExists(const std::string& path);
bool CabFileExists(const std::string& path);

}  // namespace archive
