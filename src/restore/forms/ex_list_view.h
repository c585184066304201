#pragma once

#include <QListWidget>

#include <functional>
#include <string>
#include <unordered_map>

namespace restore {

// A list with check boxes that tells the flip of a check box apart from the
// other changes of an item (selection, focus, text), and a few behaviours
// around checks and selection.
class TExListView : public QListWidget {
    Q_OBJECT
public:
    explicit TExListView(QWidget* owner = nullptr);
    ~TExListView() override;

    // While on, every item carries a check box.
    bool CheckBoxes() const { return checkBoxes_; }
    void SetCheckBoxes(bool on);

    bool Checked(const QListWidgetItem* item) const;
    void SetChecked(QListWidgetItem* item, bool checked);

    // When a check box flips, also select, focus and scroll to its item.
    bool SelectOnCheck = false;
    // After every mouse click the focused item is selected and focused again.
    bool KeepSelected = false;
    // A double click flips the check box of the selected item.
    bool DblClickToCheck = false;

    // After an item's check box flipped.
    std::function<void(TExListView* sender, QListWidgetItem* item)> OnItemCheck;
    // Each time the control's window has been made: when first shown, and
    // again when shown after a move to another parent.
    std::function<void(TExListView* sender)> OnShow;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

    virtual void ItemChecked(QListWidgetItem* item);

private:
    void KeepFocusedSelected();
    void ItemsInserted(int first, int last);
    void ItemsRemoved(int first, int last);
    void ItemsChanged(int first, int last, const QList<int>& roles);
    static std::string CheckText(bool checked) { return checked ? "-1" : "0"; }

    bool checkBoxes_ = false;
    bool windowMade_ = false;
    // The last check state seen for each item, "0" or "-1".
    std::unordered_map<const QListWidgetItem*, std::string> checkStates_;
};

}  // namespace restore
