#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/staging_engine_progress.h"

namespace backup {

// Which copy routine stages an item; the restore side numbers the components
// the same way.
enum class ComponentKind : std::uint8_t {
    Messages,
    Accounts,
    MessageRules,
    BlockedSenders,
    Signatures,
    Settings,
    AddressBook,
    MyDocuments,
    Favorites,
};

// The user's choice as the wizard's tree holds it. A node without children
// is an item to stage; the others only group them.
struct BackupTreeNode {
    bool Checked = false;
    ComponentKind Kind = ComponentKind::Messages;
    std::string IdentityId;
    std::vector<BackupTreeNode> Children;
};

// The one rule of what gets staged: an item is staged only when it and every
// node above it are checked; an unchecked node excludes its whole branch.

// True when at least one item would be staged.
bool HasCheckedItem(const std::vector<BackupTreeNode>& topNodes);

// Stages the items the rule selects, in tree order, each by the copy routine
// of its kind; an identity item's identity number is the position of its
// parent among its siblings. Before each node the walk asks cancelled() and
// stops once it answers true. True when at least one item was handed to a
// copy routine.
bool StageSelection(const std::vector<BackupTreeNode>& topNodes, std::vector<std::string>& indexLines,
                    const std::string& stagingFolder, const ProgressCallback& progress,
                    const std::function<bool()>& cancelled);

}  // namespace backup
