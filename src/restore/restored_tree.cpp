/*
 * Builds folders under one root and hands out places for files, keeping its own record of the
 * folders made. MakeFolder and FileSlot both split off the last name and send the rest through
 * MakeParents, which goes down one level at a time with ChildFolder. A successful mkdir there
 * updates folders_ and children_ together, and later lookups rely on both.
 */
#include "restore/restored_tree.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/text_case.h"
#include "restore/restore_host_files.h"

namespace restore {

RestoredTree::RestoredTree(std::filesystem::path root) : root_(std::move(root)) {
    folders_.insert(root_.string());
}

std::optional<std::filesystem::path> RestoredTree::MakeFolder(std::vector<std::string> names, std::string& reason) {
    if (names.empty())
        return root_;
    const std::string name = names.back();
    names.pop_back();
    const auto parent = MakeParents(names, reason);
    if (!parent)
        return std::nullopt;
    return ChildFolder(*parent, name, false, reason);
}

std::optional<std::filesystem::path> RestoredTree::FileSlot(std::vector<std::string> names, std::string& reason) {
    if (names.empty()) {
        reason = "a file cannot take the place of the folder itself";
        return std::nullopt;
    }
    const std::string name = names.back();
    names.pop_back();
    const auto parent = MakeParents(names, reason);
    if (!parent)
        return std::nullopt;
    std::filesystem::path slot = *parent / name;
    // Only folders are recorded, so this finds a folder in the way of a file; for the opposite
    // case, mkdir in ChildFolder meets the existing file.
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
    // The exact spelling wins over the search below: with Docs and docs both made, each leads to
    // itself.
    if (folders_.contains(child.string()))
        return child;
    std::vector<std::string>& made = children_[parent.string()];
    // With only Docs made, the path docs/a.txt lands in Docs, but a folder item named docs skips
    // this search and gets a folder of its own.
    if (anyCase) {
        for (const std::string& other : made)
            if (platform::EqualIgnoringCase(other, name))
                return parent / other;
    }
    // mkdir fails with EEXIST on a link too, even one leading to a folder, so a link at this name
    // is not followed.
    if (::mkdir(child.c_str(), 0777) != 0) {
        reason = errno == EEXIST ? "a file of that name is in the way" : LastErrorText();
        return std::nullopt;
    }
    folders_.insert(child.string());
    made.push_back(name);
    return child;
}

}  // namespace restore
