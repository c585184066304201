#pragma once

#include <QTreeWidgetItem>

#include <string>
#include <vector>

#include "restore/restore_plan.h"

namespace platform {
class TCheckTreeView;
}

namespace restore {

// A node of the restore wizard's tree: the component it restores, the saved
// identity it belongs to (empty under "Common") and the index lines it
// restores, which the wizard owns. Group and identity nodes keep the first
// kind and have children. A node is made whole before it joins a tree, so that the tree's
// users never meet a node without its fields.
class TRstTreeNode : public QTreeWidgetItem {
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 2;

    TRstTreeNode() : QTreeWidgetItem(NodeType) {}

    catalog::ComponentKind Kind = catalog::ComponentKind::Messages;
    std::string IdentityName;
    std::string Ext;
    std::vector<const TMyItem*> Items;
};

// The tree as the restore run reads it: every node with its check, in tree
// order. The items still belong to the wizard.
std::vector<RestoreNode> ReadRestoreTree(const platform::TCheckTreeView& tree);

}  // namespace restore
