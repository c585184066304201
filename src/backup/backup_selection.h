#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalog/progress.h"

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

// The component's name as the backup tree shows it ("Message Rules").
const char* ComponentName(ComponentKind kind);

// The components under each identity and under "Common", in tree order.
inline constexpr ComponentKind kIdentityComponents[] = {
    ComponentKind::Messages,       ComponentKind::Accounts,   ComponentKind::MessageRules,
    ComponentKind::BlockedSenders, ComponentKind::Signatures, ComponentKind::Settings,
};
inline constexpr ComponentKind kCommonComponents[] = {
    ComponentKind::AddressBook,
    ComponentKind::MyDocuments,
    ComponentKind::Favorites,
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

// The tree the wizard offers, everything checked: "Identities" (only when
// there are identities) with one node per identity id of identities in that
// order and its components, then "Common" with its components.
std::vector<BackupTreeNode> WholeBackupTree(const std::vector<std::string>& identities);

// True when at least one item would be staged.
bool HasCheckedItem(const std::vector<BackupTreeNode>& topNodes);

// Stages the items the rule selects, in tree order, each by the copy routine
// of its kind; an identity item's identity number is the position of its
// parent among its siblings. Before each node the walk asks cancelled() and
// stops once it answers true. True when at least one item was handed to a
// copy routine.
bool StageSelection(const std::vector<BackupTreeNode>& topNodes, std::vector<std::string>& indexLines,
                    const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                    const std::function<bool()>& cancelled);

}  // namespace backup
