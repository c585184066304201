/*
 * Shows and toggles check boxes on a QTreeWidget, keeping each check in its node's
 * Qt::CheckStateRole data. Clicks and keys reach the delegate's editorEvent, which calls
 * SetChecked just as program code does: OnStateChanging may refuse, then the state is stored, the
 * view redrawn and OnStateChange told. Missing check data reads as checked, so nodes get an
 * explicit unchecked state when boxes are turned on, or when they are inserted while boxes are on.
 */
#include "platform/forms/check_tree_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>

namespace platform {

// Draws a node's box only while the tree has boxes on, and turns a click on
// the box or Space into a change that the tree's events can refuse.
class CheckBoxDelegate : public QStyledItemDelegate {
public:
    explicit CheckBoxDelegate(TCheckTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Nodes keep their check data while boxes are off, so the base class would still ask for
        // an indicator.
        if (!tree_->CheckBoxes())
            option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
        // Only the drawing is disabled: the node's flags stay as they are, so editorEvent still
        // accepts a change.
        if (tree_->UnderUncheckedNode(tree_->itemFromIndex(index)))
            option->state &= ~QStyle::State_Enabled;
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        QTreeWidgetItem* node = tree_->itemFromIndex(index);
        if (!tree_->CheckBoxes() || !node || !(node->flags() & Qt::ItemIsEnabled))
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The press belongs to the release that toggles.
            return OnBox(static_cast<QMouseEvent*>(event), option, index);
        case QEvent::MouseButtonRelease:
            if (!OnBox(static_cast<QMouseEvent*>(event), option, index))
                return false;
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return false;
            break;
        }
        default: return false;
        }
        // Reached only by a release on the box or by a key. A partly checked node reads as
        // checked, so it becomes unchecked.
        tree_->SetChecked(node, !tree_->Checked(node));
        return true;
    }

private:
    // The style places the box from the same option that drawing uses, so the clickable area
    // follows the box as shown.
    bool OnBox(const QMouseEvent* event, const QStyleOptionViewItem& option, const QModelIndex& index) const {
        QStyleOptionViewItem item(option);
        initStyleOption(&item, index);
        const QRect box = tree_->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, tree_);
        return event->button() == Qt::LeftButton && box.contains(event->position().toPoint());
    }

    TCheckTreeView* tree_;
};

TCheckTreeView::TCheckTreeView(QWidget* owner) : QTreeWidget(owner) {
    setColumnCount(1);
    setHeaderHidden(true);
    setItemDelegate(new CheckBoxDelegate(this));
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex& parent, int first, int last) {
        if (!checkBoxes_)
            return;
        // A node is inserted from within its own constructor: no one may be
        // told of a change while a derived node is still being made.
        const QSignalBlocker quiet(model());
        QTreeWidgetItem* parentNode = itemFromIndex(parent);
        // The signal names only the topmost inserted rows, last included; children that came with
        // them are reached by recursion. A null parent means top-level rows.
        for (int row = first; row <= last; ++row)
            GiveBoxesToUncheckedNodes(parentNode ? parentNode->child(row) : topLevelItem(row));
    });
}

void TCheckTreeView::SetCheckBoxes(bool on) {
    checkBoxes_ = on;
    if (on) {
        for (int row = 0; row < topLevelItemCount(); ++row)
            GiveBoxesToUncheckedNodes(topLevelItem(row));
    }
    viewport()->update();
}

void TCheckTreeView::GiveBoxesToUncheckedNodes(QTreeWidgetItem* from) {
    if (!from)
        return;
    // An invalid value marks a node never given a check, so existing checks are not overwritten.
    // Setting the state directly raises neither OnStateChanging nor OnStateChange.
    if (!from->data(0, Qt::CheckStateRole).isValid())
        from->setCheckState(0, Qt::Unchecked);
    for (int row = 0; row < from->childCount(); ++row)
        GiveBoxesToUncheckedNodes(from->child(row));
}

bool TCheckTreeView::Checked(const QTreeWidgetItem* node) const {
    return node && node->data(0, Qt::CheckStateRole) != QVariant(Qt::Unchecked);
}

bool TCheckTreeView::Checked(int absoluteIndex) const {
    return Checked(NodeFromIndex(absoluteIndex));
}

// The present state is not compared, so setting the same check again still raises both events.
// Handlers of OnStateChanging must not delete the node, which is used afterwards.
void TCheckTreeView::SetChecked(QTreeWidgetItem* node, bool checked) {
    if (!node)
        return;
    bool allow = true;
    if (OnStateChanging)
        OnStateChanging(this, node, allow);
    if (!allow)
        return;
    node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    // The nodes below are drawn anew, enabled or not.
    viewport()->update();
    if (OnStateChange)
        OnStateChange(this, node);
}

void TCheckTreeView::SetChecked(int absoluteIndex, bool checked) {
    SetChecked(NodeFromIndex(absoluteIndex), checked);
}

bool TCheckTreeView::UnderUncheckedNode(const QTreeWidgetItem* node) const {
    if (!checkBoxes_ || !node)
        return false;
    // Starts at the parent, so the node's own check does not count.
    for (const QTreeWidgetItem* above = node->parent(); above; above = above->parent())
        if (!Checked(above))
            return true;
    return false;
}

int TCheckTreeView::NodeCount() const {
    int count = 0;
    // The iterator takes only a non-const tree; nothing is changed through it.
    for (QTreeWidgetItemIterator it(const_cast<TCheckTreeView*>(this)); *it; ++it)
        ++count;
    return count;
}

// Walks from the top, parents before children. With A, its child B, then C, index 1 gives B and 2
// gives C; at 3 the iterator has run out and yields null.
QTreeWidgetItem* TCheckTreeView::NodeFromIndex(int absoluteIndex) const {
    if (absoluteIndex < 0)
        return nullptr;
    QTreeWidgetItemIterator it(const_cast<TCheckTreeView*>(this));
    for (int index = 0; *it && index < absoluteIndex; ++index)
        ++it;
    return *it;
}

}  // namespace platform
