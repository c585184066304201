/*
 * Translates paths in both directions between Windows form and the host file system, by way of the
 * drive entries in the current prefix's dosdevices folder. ToHostPath normalises the text into
 * components, then walks down from the drive entry, asking the disk for the real spelling of each
 * one until a name is missing. ToWindowsPath resolves the links in the host path and in each
 * drive's target, then compares the two component by component. Nothing is cached here, so a
 * result reflects the prefix and the disk as they are during the call.
 */
#include "platform/windows_paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/text_case.h"
#include "platform/wine_prefix.h"

namespace platform {

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Components below the drive root after Windows' full-path normalisation.
std::vector<std::string_view> NormalisedComponents(std::string_view rest) {
    std::vector<std::string_view> components;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end]))
            ++end;
        std::string_view component = rest.substr(start, end - start);
        // Climbing works on the text alone, before any link on disk is looked at, and at the root
        // it does nothing: "\a\..\..\b" gives a, then an empty list twice, then b.
        if (component == "..") {
            if (!components.empty())
                components.pop_back();
        } else if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    return components;
}

// lstat does not follow links, so a link whose target is gone still counts as an existing name.
bool Exists(const std::filesystem::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::string> FindByScanning(const std::filesystem::path& folder, std::string_view wanted) {
    DIR* directory = ::opendir(folder.c_str());
    if (!directory)
        return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(directory)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        // readdir returns names in no fixed order, so the smallest match is kept to make the
        // choice repeatable. It is copied because the next readdir may overwrite the entry.
        if (EqualIgnoringCase(name, wanted) && (!found || name < *found))
            found = std::string(name);
    }
    ::closedir(directory);
    return found;
}

// Every upper/lower spelling of the ASCII letters in `wanted`, asked of the
// kernel one by one; the smallest in byte order that exists.
std::optional<std::string> FindByProbing(const std::filesystem::path& folder, std::string_view wanted,
                                         const std::vector<size_t>& letters) {
    std::optional<std::string> found;
    std::string spelling(wanted);
    // Bit n of the pattern gives the case of the n-th letter: "a1b" has letters at 0 and 2, so
    // pattern 2 spells "a1B". ExistingName passes at most 8 letters, which bounds this to 256
    // spellings and keeps the shift within 32 bits.
    for (uint32_t pattern = 0; pattern < (uint32_t{1} << letters.size()); ++pattern) {
        for (size_t bit = 0; bit < letters.size(); ++bit) {
            const char lower = AsciiLower(wanted[letters[bit]]);
            spelling[letters[bit]] = (pattern >> bit) & 1 ? AsciiUpper(lower) : lower;
        }
        // The comparison comes first to spare a system call for a spelling that could not replace
        // the one already found.
        if ((!found || spelling < *found) && Exists(folder / spelling))
            found = spelling;
    }
    return found;
}

// The name under which `wanted` exists in `folder`: itself when it exists as
// written, else the first case-insensitive match in byte order; nullopt when
// nothing matches.
std::optional<std::string> ExistingName(const std::filesystem::path& folder, std::string_view wanted) {
    if (Exists(folder / std::string(wanted)))
        return std::string(wanted);
    // Reading a large folder for every new name would make filling it
    // quadratic; an ASCII name with few letters has few spellings to ask for.
    // (ASCII letters match only ASCII letters here, as in Windows' own
    // upper-case table.)
    constexpr size_t kMostProbedLetters = 8;
    constexpr off_t kLargeFolderBytes = 16 * 1024;
    std::vector<size_t> letters;
    bool ascii = true;
    for (size_t index = 0; index < wanted.size(); ++index) {
        const char c = wanted[index];
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            letters.push_back(index);
    }
    // stat follows links, so a linked folder is judged by the size of its target, not of the link.
    // Names with bytes outside ASCII go to the scan, since probing varies ASCII letters only.
    struct stat folderInfo;
    if (ascii && letters.size() <= kMostProbedLetters && ::stat(folder.c_str(), &folderInfo) == 0 &&
        folderInfo.st_size >= kLargeFolderBytes)
        return FindByProbing(folder, wanted, letters);
    return FindByScanning(folder, wanted);
}

// Leaves out the root "/" and the empty last part that a trailing slash yields. A drive on "/"
// thus has no components and is a prefix of every path.
std::vector<std::string> Components(const std::filesystem::path& path) {
    std::vector<std::string> components;
    for (const auto& part : path) {
        if (part != "/" && !part.empty())
            components.push_back(part.string());
    }
    return components;
}

}  // namespace

std::filesystem::path ToHostPath(std::string_view windowsPath) {
    if (windowsPath.size() < 2 || !IsDriveLetter(windowsPath[0]) || windowsPath[1] != ':')
        return {};
    // The system calls take C strings, so a path with an embedded NUL would be cut there and name
    // a different file.
    if (windowsPath.find('\0') != std::string_view::npos)
        return {};
    std::string_view rest = windowsPath.substr(2);
    if (!rest.empty() && !IsSeparator(rest.front()))
        return {};

    std::filesystem::path host = CurrentPrefix().DosDevices() / std::string{AsciiLower(windowsPath[0]), ':'};
    bool searching = true;
    for (std::string_view component : NormalisedComponents(rest)) {
        if (searching) {
            if (std::optional<std::string> existing = ExistingName(host, component)) {
                host /= *existing;
                continue;
            }
            searching = false;  // nothing can exist below a missing folder
        }
        // Components are split at both slashes, so none is an absolute path, which would replace
        // the host path instead of extending it.
        host /= std::string(component);
    }
    return host;
}

std::optional<std::string> ToWindowsPath(const std::filesystem::path& hostPath) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(hostPath, error);
    if (error)
        return std::nullopt;
    // Links are resolved as far as the path exists and the rest is kept, so a file yet to be
    // created can be mapped too. Without this the path could not be compared with the resolved
    // drive roots below.
    const std::vector<std::string> target = Components(std::filesystem::weakly_canonical(absolute, error));
    if (error)
        return std::nullopt;

    std::optional<char> bestDrive;
    size_t bestLength = 0;
    std::filesystem::directory_iterator drives(CurrentPrefix().DosDevices(), error);
    for (; !error && drives != std::filesystem::directory_iterator(); drives.increment(error)) {
        const std::string name = drives->path().filename().string();
        if (name.size() != 2 || !IsDriveLetter(name[0]) || name[1] != ':')
            continue;
        std::error_code resolveError;
        // A drive whose target is missing or is not a folder is passed over, and its error is kept
        // apart so that it does not end the loop.
        const std::filesystem::path root = std::filesystem::canonical(drives->path(), resolveError);
        if (resolveError || !std::filesystem::is_directory(root, resolveError))
            continue;
        const std::vector<std::string> rootComponents = Components(root);
        // The size test must come first, as std::equal would otherwise read past the end of
        // target. Comparing whole components keeps "/data/ab" from matching a drive on "/data/a".
        if (rootComponents.size() > target.size() ||
            !std::equal(rootComponents.begin(), rootComponents.end(), target.begin()))
            continue;
        const char letter = AsciiUpper(name[0]);
        // On equal length the lower letter wins, whatever order the folder lists them in.
        // bestDrive is tested separately because a drive on "/" has length 0, the same as the
        // starting value.
        if (!bestDrive || rootComponents.size() > bestLength ||
            (rootComponents.size() == bestLength && letter < *bestDrive)) {
            bestDrive = letter;
            bestLength = rootComponents.size();
        }
    }
    if (!bestDrive)
        return std::nullopt;

    std::string windowsPath{*bestDrive, ':', '\\'};
    // With C: on /p/drive_c, bestLength is 2, so /p/drive_c/a/b adds "a", then "\b". The first
    // component needs no backslash because "C:\" already ends in one.
    for (size_t index = bestLength; index < target.size(); ++index) {
        if (target[index].find('\\') != std::string::npos)
            return std::nullopt;
        if (index > bestLength)
            windowsPath += '\\';
        windowsPath += target[index];
    }
    return windowsPath;
}

}  // namespace platform
