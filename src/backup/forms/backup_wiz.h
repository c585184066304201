#pragma once

#include <QDialog>

#include <string>

class QAction;
class QHeaderView;
class QLabel;
class QMenu;
class QPushButton;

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
class TBackupWiz : public QDialog {
    Q_OBJECT
public:
    explicit TBackupWiz(QWidget* owner);

    QWidget* MP = nullptr;
    QWidget* TreePanel = nullptr;
    QHeaderView* TreeHeader = nullptr;
    platform::TWizardBottomPanel* BP = nullptr;
    QAction* CheckAllAction = nullptr;
    QAction* UncheckAllAction = nullptr;
    QMenu* PopupMenu = nullptr;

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

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormShow();
    void SetAllChecks(bool checked);
};

}  // namespace backup
