#pragma once

#include <QMainWindow>
#include <QTreeWidgetItem>

#include <cstdint>
#include <string>

class QAction;
class QHeaderView;
class QLabel;
class QMenu;
class QTreeWidget;
class QWidget;

namespace platform {
class PictureBox;
}

namespace app {

class TClickLabel;
class TDetailsView;
class TStatusPanel;

// What the catalogue knows of one archive: its file name (without folder),
// the date and time shown for it and its size text.
struct TArchiveRecord {
    std::string FileName;
    QString Caption;
    QString SizeText;
};

// A catalogue line; it owns the record of its archive, so the record goes
// with the line. Key is the archive's DOS date and time plus one.
class TArchiveItem : public QTreeWidgetItem {
public:
    TArchiveItem(TArchiveRecord record, std::uint32_t key);

    const TArchiveRecord Record;
    const std::uint32_t Key;
};

// The program's main window: the catalogue of backup archives, newest first,
// the details of the archive in focus, the command buttons, the menus and a
// status bar naming the backup folder. It comes to the front when a later
// start of the program asks for it.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);

    // Back from the task bar and to the front, as minimise-then-restore does.
    void Activate();

    // Rebuilds the catalogue from the backup folder.
    void RefreshCatalogue();
    // Fills the details rows for an item, or "n/a" for none.
    void ShowDetails(QTreeWidgetItem* item);
    // True when a command needing a selected archive must stop; it has told
    // the user why.
    bool CheckSelection();
    // The record of the selected archive; nullptr when none is selected.
    const TArchiveRecord* SelectedArchive() const;

    QWidget* MP = nullptr;
    QWidget* TitlePanel = nullptr;
    platform::PictureBox* Image1 = nullptr;
    platform::PictureBox* TitleImage = nullptr;
    QLabel* TitleLabel = nullptr;
    QWidget* ToolPanel = nullptr;
    QWidget* InfoPanel = nullptr;
    QWidget* LvPanel = nullptr;
    QTreeWidget* ListView = nullptr;
    QWidget* TipPanel = nullptr;
    TClickLabel* Label1 = nullptr;
    TClickLabel* Label2 = nullptr;
    TClickLabel* Label3 = nullptr;
    TClickLabel* Label4 = nullptr;
    QWidget* DetailsPanel = nullptr;
    QHeaderView* Header = nullptr;
    TDetailsView* Details = nullptr;
    TStatusPanel* StatusPanel = nullptr;
    QMenu* PopupMenu = nullptr;

    QAction* BackupAction = nullptr;
    QAction* RestoreAction = nullptr;
    QAction* DeleteAction = nullptr;
    QAction* ExploreAction = nullptr;
    QAction* OptionsAction = nullptr;
    QAction* ExitAction = nullptr;
    QAction* HomeAction = nullptr;
    QAction* SoftwareAction = nullptr;
    QAction* ContactAction = nullptr;
    QAction* HelpAction = nullptr;
    QAction* ContentesAction = nullptr;
    QAction* AboutAction = nullptr;

    // The commands, one file each (main_form_*_command(s).cpp).
    void BackupActionExecute();
    void RestoreActionExecute();
    void DeleteActionExecute();
    void ExploreActionExecute();
    void OptionsActionExecute();
    void ExitActionExecute();
    void HomeActionExecute();
    void SoftwareActionExecute();
    void ContactActionExecute();
    void HelpActionExecute();
    void ContentesActionExecute();
    void AboutActionExecute();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateTitlePanel();
    void CreateInfoPanel();
    void CreateTipPanel();
    void CreateDetailsPanel();
    void CreateStatusBar();
    void CreateActions();
    // Runs a command of the action list, showing an error none of it handled.
    void RunCommand(void (TMainForm::*execute)());
    void CreateMenus();
    void CreateToolButtons();

    void LayOutOnShow();
    void LayOutTips();
    void SizeStatusPanel();
    void ReselectFocused();
    void UpdateTipPanel();
    // Unpack, wizard and run of the archive the details show, in the
    // staging folder the Restore command holds.
    void RestoreFromArchive(const std::string& stagingFolder);

    platform::PictureBox* tipPictures_[4] = {};
};

}  // namespace app
