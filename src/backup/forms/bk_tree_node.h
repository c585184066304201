#pragma once

#include <QTreeWidgetItem>

#include <string>
#include <vector>

#include "backup/backup_selection.h"

namespace platform {
class TCheckTreeView;
}

namespace backup {

// A node of the backup wizard's tree: which identity it belongs to (empty
// outside the identities) and which copy routine stages it. Nodes that are
// not items keep the first kind and are never staged: they have children.
class TBkTreeNode : public QTreeWidgetItem {
public:
    static constexpr int NodeType = QTreeWidgetItem::UserType + 1;

    explicit TBkTreeNode(QTreeWidget* tree) : QTreeWidgetItem(tree, NodeType) {}
    explicit TBkTreeNode(QTreeWidgetItem* parent) : QTreeWidgetItem(parent, NodeType) {}

    std::string IdentityId;
    catalog::ComponentKind Kind = catalog::ComponentKind::Messages;
};

// The tree's nodes with their checks, as staging reads them. A node of
// another class counts as a group without identity.
std::vector<BackupTreeNode> ReadBackupTree(const platform::TCheckTreeView& tree);

}  // namespace backup
