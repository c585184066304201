#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "restore/restore_plan.h"

class QAction;
class QHeaderView;
class QLabel;
class QMenu;
class QPushButton;

namespace platform {
class TWizardBottomPanel;
}
class QToolButton;
class QTreeWidgetItem;

namespace platform {
class TCheckTreeView;
}

namespace restore {

class TExListView;
class TRstTreeNode;

// The modal window in which the user chooses what to restore from an
// unpacked archive: a tree of the saved identities' components and the common
// items, and the list of mappings that say into which present identity each
// saved identity goes (matched by user name, never by id). On OK, once the
// user has been warned to close other programs, it ends with mrOk and the
// caller hands RestoreRoots() and Mappings() to the restore run. The items
// those refer to live as long as the wizard.
class TRestoreWiz : public QDialog {
    Q_OBJECT
public:
    explicit TRestoreWiz(QWidget* owner);
    ~TRestoreWiz() override;

    // Set by the caller before the window is shown.
    std::string FStagingFolder;  // ends with a backslash
    std::string FBackupDate;

    QWidget* TreePanel = nullptr;
    QHeaderView* TreeHeader = nullptr;
    QWidget* RP = nullptr;
    QWidget* IdentitiesPanel = nullptr;
    QHeaderView* IdentitiesHeader = nullptr;
    QWidget* Panel1 = nullptr;
    platform::TWizardBottomPanel* BP = nullptr;
    QAction* AddAction = nullptr;
    QAction* DelAction = nullptr;
    QAction* ClearAction = nullptr;
    QMenu* PopupMenu = nullptr;

    platform::TCheckTreeView* FTree = nullptr;
    TExListView* FMappings = nullptr;

    void LoadIndex();
    void FillMappings();
    // True when some checked component would be restored.
    bool CanRestore() const;

    void ActionListUpdate();
    void AddActionExecute();
    void DelActionExecute();
    void ClearActionExecute();
    void OkButtonClick();
    void HelpButtonClick();

    // What the restore run reads: the tree with its checks and the mapping
    // lines with theirs.
    std::vector<RestoreNode> RestoreRoots() const;
    std::vector<MappingLine> Mappings() const;

    const std::vector<std::string>& SavedIdentities() const { return FSavedIdentities; }

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormShow();
    TRstTreeNode* AddNode(QTreeWidgetItem* parent, const QString& caption, int image, const RestoreNode& from);
    void AddNodes(QTreeWidgetItem& parent, const RestoreNode& node);
    void AddMapping(TMyPair pair);
    bool Locked() const;
    void SelectFocusedLine();

    std::vector<std::unique_ptr<TMyItem>> FIndex;
    std::vector<std::string> FSavedIdentities;
    std::vector<std::string> FIdentityIds;
    std::vector<std::string> FIdentityNames;
    bool shown_ = false;
};

}  // namespace restore
