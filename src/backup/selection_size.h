#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "backup/backup_selection.h"
#include "catalog/components.h"

namespace backup {

// What a backup would save, measured before anything is copied, by the rules
// the staging walk keeps: the message store's files directly in its folder,
// the single file, a folder tree whose root may be a link but below which no
// link is followed (a link is saved as the link it is), which never enters
// the backup folder, the staging folder or the prefix, and which stays on the
// root's file system. Registry dumps are not measured: they are small, and
// the space check allows for them.

struct ItemSize {
    std::uint64_t Bytes = 0;  // the file data saved
    std::uint64_t Files = 0;  // files and links saved
};

// One item with where its data lies on the host; looked up beforehand, so
// that measuring touches files only and may run on any thread.
struct SizedItem {
    catalog::ComponentKind Kind = catalog::ComponentKind::Messages;
    std::string IdentityId;
    std::filesystem::path HostPlace;  // empty for a registry component or a component with no place
};

struct SizePlan {
    std::vector<SizedItem> Items;                       // in tree order
    std::vector<std::filesystem::path> ProgramFolders;  // never entered by a folder walk
};

// Told the files counted so far; false stops the count.
using CountProgress = std::function<bool(std::uint64_t files)>;

// The items the staging rule selects from a selection (an item counts only
// when it and every node above it are checked), or every item of the tree
// when everyItem is set. stagingFolder is a Windows path; empty for the
// program's staging folder.
SizePlan PlanSizes(const std::vector<BackupTreeNode>& selection, const std::string& stagingFolder,
                   bool everyItem = false);

// Measures one item; a place that is missing or unreadable measures 0. Once
// progress answers false the count stops and what was counted is returned.
ItemSize MeasureItem(const SizedItem& item, const std::vector<std::filesystem::path>& programFolders,
                     const CountProgress& progress = {});

struct SelectionSize {
    std::uint64_t Bytes = 0;
    std::uint64_t Files = 0;
    // The part of Bytes in the files the running client writes to, the message
    // stores and the address book: a backup copies them first while it runs.
    std::uint64_t ClientStoreBytes = 0;
};

// The items a selection would save, added up; progress hears the files
// counted so far, all items together, and its false stops the count.
SelectionSize MeasureSelection(const std::vector<BackupTreeNode>& selection, const std::string& stagingFolder = {},
                               const CountProgress& progress = {});

}  // namespace backup
