#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "backup/selection_size.h"

class QAction;
class QHeaderView;
class QLabel;
class QMenu;
class QPushButton;
class QThread;
class QTreeWidgetItem;

namespace platform {
class TWizardBottomPanel;
}

namespace platform {
class TCheckTreeView;
}

namespace backup {

// The modal window in which the user chooses what a new backup holds: every
// identity with its six components and the three common items, all checked
// at first. It names the archive when shown; on OK, once the user has been
// warned to close other programs, it ends with mrOk and its caller hands
// Tree and ArchiveName to the backup run. It keeps the tree until it is
// destroyed, so the caller destroys it only after the run.
//
// Beside each file item the tree shows the size it would save, and below
// the tree the total of what is ticked; the sizes are counted on a worker
// thread, so a large My Documents never freezes the window, and the count
// stops when the window closes.
class TBackupWiz : public QDialog {
    Q_OBJECT
public:
    explicit TBackupWiz(QWidget* owner);
    ~TBackupWiz() override;

    QWidget* MP = nullptr;
    QWidget* TreePanel = nullptr;
    QHeaderView* TreeHeader = nullptr;
    platform::TWizardBottomPanel* BP = nullptr;
    QAction* CheckAllAction = nullptr;
    QAction* UncheckAllAction = nullptr;
    QMenu* PopupMenu = nullptr;
    // "Counting… 12,345 files" while the sizes are counted, then the size
    // and file count of what is ticked.
    QLabel* SizeLabel = nullptr;

    platform::TCheckTreeView* Tree = nullptr;  // made when the window is first shown
    std::string ArchiveName;

    void BuildTree();
    // True when at least one component item would be staged.
    bool HasCheckedItem() const;

    void ActionListUpdate();
    void CheckAllActionExecute();
    void UncheckAllActionExecute();
    void HelpButtonClick();
    void OkButtonClick();

    // True while the sizes are being counted.
    bool Counting() const { return counter_ != nullptr; }

signals:
    // Every item's size is counted and shown.
    void SizesCounted();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
    void done(int result) override;

private:
    void FormShow();
    void SetAllChecks(bool checked);
    void StartCounting();
    void StopCounting();
    void ItemCounted(std::size_t item, backup::ItemSize size);
    void ShowTotal();

    static constexpr int kSizeColumn = 1;
    std::vector<QTreeWidgetItem*> items_;  // the file items, in the order of sizes_
    std::vector<backup::ItemSize> sizes_;
    std::vector<bool> counted_;
    std::uint64_t filesCounted_ = 0;   // of the items counted so far, for the progress
    std::uint64_t filesCounting_ = 0;  // of the item being counted
    QThread* counter_ = nullptr;
    std::atomic<bool> stopCounting_ = false;
};

}  // namespace backup
