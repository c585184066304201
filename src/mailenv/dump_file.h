#pragma once

#include <optional>
#include <string>
#include <vector>

// Text files of lines at Windows paths, written and read the way the dumps
// need them: every line ends with CR LF; on reading CR LF, a lone CR and a
// lone LF each end a line.
namespace mailenv {

// False when the file cannot be written; no partial file is left behind.
bool SaveLinesToFile(const std::string& fileName, const std::vector<std::string>& lines);

// nullopt when the file does not exist; throws std::runtime_error naming the
// file when it exists but cannot be read.
std::optional<std::vector<std::string>> LoadLinesFromFile(const std::string& fileName);

// The lines of a text as LoadLinesFromFile splits them.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace mailenv
