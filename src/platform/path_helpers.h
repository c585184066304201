#pragma once

#include <string>

namespace platform {

// Folder and Name joined with exactly one backslash; blanks around both parts
// are dropped, nothing else is normalised.
std::string JoinPath(const std::string& folder, const std::string& name);

// Text without blanks and control characters at either end.
std::string Trim(const std::string& text);

// Path without one trailing backslash.
std::string StripTrailingBackslash(const std::string& path);

// The last component of a Windows path, and the folder it lies in ("" for a
// bare name).
std::string FileNameOf(const std::string& windowsPath);
std::string FolderOf(const std::string& windowsPath);

// Text with %NAME% references replaced by environment values, as the ANSI
// expansion call into a 256-byte buffer gives it: a result that does not fit
// (more than 255 bytes) or a failed expansion gives the empty text.
std::string ExpandEnvVars(const std::string& text);

}  // namespace platform
