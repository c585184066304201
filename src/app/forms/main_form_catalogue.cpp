#include "app/forms/main_form.h"

#include "app/backup_catalogue.h"
#include "app/forms/details_view.h"
#include "app/forms/status_panel.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "platform/date_time_text.h"
#include "platform/path_helpers.h"
#include "platform/shell_open.h"
#include "platform/windows_paths.h"

#include <QTreeWidget>

#include <optional>

namespace app {

namespace {

// Where an archive with key goes so that the list stays newest first.
int SortedPosition(const QTreeWidget* list, std::uint32_t key) {
    int position = 0;
    while (position < list->topLevelItemCount() &&
           !ListedBefore(key, static_cast<const TArchiveItem*>(list->topLevelItem(position))->Key))
        ++position;
    return position;
}

}  // namespace

void TMainForm::RefreshCatalogue() {
    const std::string folder = catalog::GetBackupFolder();
    ListView->setUpdatesEnabled(false);
    ListView->clear();
    ShowDetails(nullptr);

    StatusPanel->SetText(QStringLiteral(" ") + QString::fromStdString(folder) + QStringLiteral("\\"));
    StatusPanel->SetHostPath(QString::fromStdString(platform::ReadableHostPath(folder).string()));
    SizeStatusPanel();

    RemoveEncryptionLeftovers(folder);
    for (const CatalogueEntry& entry : ReadBackupCatalogue(folder)) {
        TArchiveRecord record{
            entry.FileName,
            platform::DateTimeText(catalog::BackupFileNameToDateTime(entry.FileName)) + SafetyMarkText(entry),
            FormatByteCount(entry.Size)};
        // A backup is ranked by the time its name carries: a copied archive's
        // file time says when it was copied, not when it was made.
        const std::optional<QDateTime> named = catalog::BackupFileNameDateTime(entry.FileName);
        const std::uint32_t key = CatalogueKey(named ? named->toSecsSinceEpoch() : entry.ModifiedUnixTime);
        ListView->insertTopLevelItem(SortedPosition(ListView, key), new TArchiveItem(std::move(record), key));
    }

    ListView->setUpdatesEnabled(true);
    if (QTreeWidgetItem* newest = ListView->topLevelItem(0)) {
        ListView->setCurrentItem(newest);
        newest->setSelected(true);
    }
    UpdateTipPanel();
    ListView->setFocus();
}

void TMainForm::ShowDetails(QTreeWidgetItem* item) {
    const auto* archive = static_cast<const TArchiveItem*>(item);
    if (!archive) {
        const QString none = tr("n/a");
        Details->SetValues(none, none, none);
        Details->ShowProblemsOf({});
        return;
    }
    Details->SetValues(QString::fromStdString(archive->Record.FileName), archive->Record.Caption,
                       archive->Record.SizeText);
    // An encrypted archive keeps its list behind the password.
    const std::string& name = archive->Record.FileName;
    Details->ShowProblemsOf(catalog::HasEncryptedExtensionIgnoringCase(name)
                                ? std::filesystem::path()
                                : platform::ToHostPath(platform::JoinPath(catalog::GetBackupFolder(), name)));
}

const TArchiveRecord* TMainForm::SelectedArchive() const {
    const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
    return selected.isEmpty() ? nullptr : &static_cast<const TArchiveItem*>(selected.first())->Record;
}

// A click on empty space or the context menu never leaves the list without
// its selection.
void TMainForm::ReselectFocused() {
    if (QTreeWidgetItem* focused = ListView->currentItem()) {
        ListView->setCurrentItem(focused);
        focused->setSelected(true);
    }
}

void TMainForm::UpdateTipPanel() {
    TipPanel->setVisible(ListView->topLevelItemCount() == 0);
}

}  // namespace app
