#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace restore {

// A folder tree that the restore builds from nothing, item by item, from the
// relative paths of an index, given as their names (catalog::SplitRelativePath). Everything in it was made here, so it
// is known without asking the disk: a path is resolved without reading a folder.
//
// The item's own name is taken as written, so two names that differ only in
// case (possible on the host a backup came from) stay two; a folder above
// it that was never made in that spelling is the one made in another case,
// as Windows would take it.
class RestoredTree {
public:
    // root must exist and be empty.
    explicit RestoredTree(std::filesystem::path root);

    // The folder at the path of these names (none is the root), made with
    // every missing folder above it; nothing, with the reason, when it cannot
    // be made. A link of that name is in the way, never followed.
    std::optional<std::filesystem::path> MakeFolder(std::vector<std::string> names, std::string& reason);

    // Where the file or link at the path of these names goes, the folders
    // above it made.
    std::optional<std::filesystem::path> FileSlot(std::vector<std::string> names, std::string& reason);

private:
    std::optional<std::filesystem::path> MakeParents(const std::vector<std::string>& components, std::string& reason);
    std::optional<std::filesystem::path> ChildFolder(const std::filesystem::path& parent, const std::string& name,
                                                     bool anyCase, std::string& reason);

    std::filesystem::path root_;
    std::unordered_set<std::string> folders_;                             // host paths made
    std::unordered_map<std::string, std::vector<std::string>> children_;  // folder names made in a folder
};

}  // namespace restore
