#include "archive/cab_extraction_places.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "archive/cab_host_path.h"
#include "platform/text_case.h"

namespace archive {

ExtractionPlaces::ExtractionPlaces(const std::string& targetFolder) : root_(CabHostPath(targetFolder)) {}

ExtractionPlaces::FolderNames& ExtractionPlaces::NamesIn(const std::filesystem::path& folder) {
    const auto [at, added] = folders_.try_emplace(folder.string());
    if (!added)
        return at->second;
    // A folder that does not exist yet holds nothing but what is written.
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            auto [first, none] = at->second.try_emplace(platform::CaseKey(name), name);
            if (!none && name < first->second)
                first->second = std::string(name);
        }
        ::closedir(directory);
    }
    return at->second;
}

std::string ExtractionPlaces::NameIn(const std::filesystem::path& folder, std::string_view wanted) {
    FolderNames& names = NamesIn(folder);
    const auto [first, added] = names.try_emplace(platform::CaseKey(wanted), wanted);
    if (added || first->second == wanted)
        return std::string(wanted);
    // Spelled another way here; its own spelling may exist too, and wins.
    struct stat info;
    if (::lstat((folder / std::string(wanted)).c_str(), &info) == 0)
        return std::string(wanted);
    return first->second;
}

std::filesystem::path ExtractionPlaces::HostPathOf(std::string_view relativeName) {
    std::filesystem::path host = root_;
    std::size_t start = 0;
    while (start <= relativeName.size()) {
        const std::size_t end = std::min(relativeName.find('/', start), relativeName.size());
        host /= NameIn(host, relativeName.substr(start, end - start));
        start = end + 1;
    }
    return host;
}

}  // namespace archive
