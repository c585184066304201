#pragma once

#include <QTreeWidget>

#include <functional>

namespace platform {

class TCheckTreeView;

// Asked before a node's check changes; clearing allow drops the change.
using TStateChangingEvent = std::function<void(TCheckTreeView* sender, QTreeWidgetItem* node, bool& allow)>;
// Told after a node's check has changed.
using TStateChangeEvent = std::function<void(TCheckTreeView* sender, QTreeWidgetItem* node)>;

// A tree whose nodes carry check boxes. A check belongs to its node alone:
// checking a node never checks or unchecks another, and what a check means
// for the nodes below it is for the users of the tree to decide.
//
// The checks are kept in the nodes themselves, so they survive whatever the
// view goes through (its native window made anew, moving to another window,
// hiding the boxes and showing them again) as long as the nodes stay.
//
// What a check means for the nodes below is the users' rule, but both
// wizards read it alike: an unchecked node leaves out everything below it.
// So while boxes are on, the nodes below an unchecked node are drawn
// disabled, their own checks kept and still changeable: what is used is what
// is seen.
//
// Nodes are addressed by their absolute index too: their position in the
// whole tree, top to bottom, collapsed branches included.
class TCheckTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TCheckTreeView(QWidget* owner);

    // Off after construction. While on, every node shows a box, and a node
    // added without a check of its own starts unchecked.
    bool CheckBoxes() const { return checkBoxes_; }
    void SetCheckBoxes(bool on);

    // A node that was never given a check reads as checked.
    bool Checked(const QTreeWidgetItem* node) const;
    bool Checked(int absoluteIndex) const;
    void SetChecked(QTreeWidgetItem* node, bool checked);
    void SetChecked(int absoluteIndex, bool checked);

    // Whether some node above node is unchecked (always false without boxes).
    bool UnderUncheckedNode(const QTreeWidgetItem* node) const;

    int NodeCount() const;
    // Null when the index is outside the tree.
    QTreeWidgetItem* NodeFromIndex(int absoluteIndex) const;

    // Raised for every change of a check, whether made by SetChecked or by
    // the user (a click on the box, or Space on the focused node).
    TStateChangingEvent OnStateChanging;
    TStateChangeEvent OnStateChange;

private:
    void GiveBoxesToUncheckedNodes(QTreeWidgetItem* from);

    bool checkBoxes_ = false;
};

}  // namespace platform
