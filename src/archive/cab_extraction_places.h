#pragma once

// Where the entries of one extraction go on the host. A name that exists in
// another case takes the existing name, as Windows matches names; the target
// folder is found once, and each folder below it is read once and then kept
// up to date, since reading a folder of many entries again for every new
// entry made extracting them quadratic.

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

namespace archive {

class ExtractionPlaces {
public:
    // targetFolder: a Windows path, or a host path.
    explicit ExtractionPlaces(const std::string& targetFolder);

    // The host path of a relative name whose components are parted by '/'
    // (as EntryNameToRelativePath gives it). Components that exist keep the
    // name they exist under (an exact match wins, else the first in byte
    // order); the others are taken as written and then count as existing.
    std::filesystem::path HostPathOf(std::string_view relativeName);

private:
    // A folder's names by their case key, the first in byte order of each.
    using FolderNames = std::unordered_map<std::string, std::string>;

    FolderNames& NamesIn(const std::filesystem::path& folder);
    std::string NameIn(const std::filesystem::path& folder, std::string_view wanted);

    std::filesystem::path root_;
    std::unordered_map<std::string, FolderNames> folders_;
};

}  // namespace archive
