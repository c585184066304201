/*
 * Copies the wizard's tree, depth first, into plain RestoreNode values that no longer depend on
 * the widget. Only the Items pointers are shared, so the copy must not outlive the index lines
 * they point to.
 */
#include "restore/forms/rst_tree_node.h"

#include "platform/forms/check_tree_view.h"

namespace restore {

namespace {

RestoreNode ReadNode(const platform::TCheckTreeView& tree, const QTreeWidgetItem& item) {
    RestoreNode node;
    node.Checked = tree.Checked(&item);
    // The type is checked before the cast; an item of another type keeps the default fields,
    // though its check and children are still read.
    if (item.type() == TRstTreeNode::NodeType) {
        const auto& own = static_cast<const TRstTreeNode&>(item);
        node.Kind = own.Kind;
        node.IdentityName = own.IdentityName;
        node.Ext = own.Ext;
        node.Items = own.Items;
    }
    for (int child = 0; child < item.childCount(); ++child)
        node.Children.push_back(ReadNode(tree, *item.child(child)));
    return node;
}

}  // namespace

std::vector<RestoreNode> ReadRestoreTree(const platform::TCheckTreeView& tree) {
    std::vector<RestoreNode> roots;
    for (int root = 0; root < tree.topLevelItemCount(); ++root)
        roots.push_back(ReadNode(tree, *tree.topLevelItem(root)));
    return roots;
}

}  // namespace restore
