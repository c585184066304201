/*
 * Turns the wizard's tree widget into plain BackupTreeNode values by a depth-first walk:
 * ReadBackupTree takes the top-level items in order, and ReadNode copies each one's check and its
 * children below it.
 */
#include "backup/forms/bk_tree_node.h"

#include "platform/forms/check_tree_view.h"

namespace backup {

namespace {

BackupTreeNode ReadNode(const platform::TCheckTreeView& tree, const QTreeWidgetItem* item) {
    BackupTreeNode node;
    node.Checked = tree.Checked(item);
    // The type number guards the static_cast: an item of another class keeps the default kind and
    // an empty identity.
    if (item->type() == TBkTreeNode::NodeType) {
        const auto* backupNode = static_cast<const TBkTreeNode*>(item);
        node.Kind = backupNode->Kind;
        node.IdentityId = backupNode->IdentityId;
    }
    for (int child = 0; child < item->childCount(); ++child)
        node.Children.push_back(ReadNode(tree, item->child(child)));
    return node;
}

}  // namespace

std::vector<BackupTreeNode> ReadBackupTree(const platform::TCheckTreeView& tree) {
    std::vector<BackupTreeNode> nodes;
    for (int top = 0; top < tree.topLevelItemCount(); ++top)
        nodes.push_back(ReadNode(tree, tree.topLevelItem(top)));
    return nodes;
}

}  // namespace backup
