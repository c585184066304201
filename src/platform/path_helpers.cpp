/*
 * Joins, splits and trims Windows paths purely as strings, without looking at the file system.
 * Only the backslash counts as a separator.
 */
#include "platform/path_helpers.h"

#include <algorithm>

namespace platform {

namespace {

// Drops spaces only; tabs and other control characters stay, unlike in Trim.
std::string TrimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string joinedFolder = TrimBlanks(folder);
    std::string trimmedName = TrimBlanks(name);
    if (joinedFolder.empty())
        return trimmedName;
    if (joinedFolder.back() != '\\')
        joinedFolder += '\\';
    // Only one leading backslash goes: "C:\Data\" and "\a.txt" give "C:\Data\a.txt".
    if (!trimmedName.empty() && trimmedName.front() == '\\')
        trimmedName.erase(0, 1);
    return joinedFolder + trimmedName;
}

std::string Trim(const std::string& text) {
    // The cast keeps bytes from 128 up, which would compare as negative where char is signed.
    const auto isKept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
    const auto first = std::find_if(text.begin(), text.end(), isKept);
    const auto last = std::find_if(text.rbegin(), text.rend(), isKept).base();
    // In a text of blanks alone, first is the end and last the beginning, so the test picks the
    // empty string.
    return first < last ? std::string(first, last) : std::string();
}

std::string StripTrailingBackslash(const std::string& path) {
    if (!path.empty() && path.back() == '\\')
        return path.substr(0, path.size() - 1);
    return path;
}

std::string FileNameOf(const std::string& windowsPath) {
    // Without a backslash npos + 1 wraps to 0 and the whole name is returned.
    return windowsPath.substr(windowsPath.find_last_of('\\') + 1);
}

std::string FolderOf(const std::string& windowsPath) {
    const std::size_t mark = windowsPath.find_last_of('\\');
    return mark == std::string::npos ? std::string() : windowsPath.substr(0, mark);
}

}  // namespace platform
