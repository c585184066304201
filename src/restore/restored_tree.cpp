#include "restore/restored_tree.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/text_case.h"
#include "restore/restore_host_files.h"

namespace restore {

namespace {

// The components of a relative path of the index: single backslashes between
// names that are not empty (the caller checked the path).
std::vector<std::string> Components(const std::string& relativePath) {
    std::vector<std::string> components;
    if (relativePath.empty())
        return components;
    std::size_t start = 0;
    for (std::size_t end; (end = relativePath.find('\\', start)) != std::string::npos; start = end + 1)
        components.push_back(relativePath.substr(start, end - start));
    components.push_back(relativePath.substr(start));
    return components;
}

}  // namespace

RestoredTree::RestoredTree(std::filesystem::path root) : root_(std::move(root)) {
    folders_.insert(root_.string());
}

std::optional<std::filesystem::path> RestoredTree::MakeFolder(const std::string& relativePath, std::string& reason) {
    std::vector<std::string> components = Components(relativePath);
    if (components.empty())
        return root_;
    const std::string name = components.back();
    components.pop_back();
    const auto parent = MakeParents(components, reason);
    if (!parent)
        return std::nullopt;
    return ChildFolder(*parent, name, false, reason);
}

std::optional<std::filesystem::path> RestoredTree::FileSlot(const std::string& relativePath, std::string& reason) {
    std::vector<std::string> components = Components(relativePath);
    if (components.empty()) {
        reason = "a file cannot take the place of the folder itself";
        return std::nullopt;
    }
    const std::string name = components.back();
    components.pop_back();
    const auto parent = MakeParents(components, reason);
    if (!parent)
        return std::nullopt;
    std::filesystem::path slot = *parent / name;
    if (folders_.contains(slot.string())) {
        reason = "a folder of that name is in the way";
        return std::nullopt;
    }
    return slot;
}

std::optional<std::filesystem::path> RestoredTree::MakeParents(const std::vector<std::string>& components,
                                                               std::string& reason) {
    std::optional<std::filesystem::path> folder = root_;
    for (const std::string& component : components) {
        folder = ChildFolder(*folder, component, true, reason);
        if (!folder)
            break;
    }
    return folder;
}

std::optional<std::filesystem::path> RestoredTree::ChildFolder(const std::filesystem::path& parent,
                                                               const std::string& name, bool anyCase,
                                                               std::string& reason) {
    std::filesystem::path child = parent / name;
    if (folders_.contains(child.string()))
        return child;
    std::vector<std::string>& made = children_[parent.string()];
    if (anyCase) {
        for (const std::string& other : made)
            if (platform::EqualIgnoringCase(other, name))
                return parent / other;
    }
    if (::mkdir(child.c_str(), 0777) != 0) {
        reason = errno == EEXIST ? "a file of that name is in the way" : LastErrorText();
        return std::nullopt;
    }
    folders_.insert(child.string());
    made.push_back(name);
    return child;
}

}  // namespace restore
