/*
 * Deletes the selected archive after a confirmation and takes its line out of the list without
 * rereading the folder, then matches the details to the new selection.
 */
#include "app/forms/main_form.h"

#include "catalog/archive_parts.h"
#include "catalog/backup_folder.h"
#include "platform/path_helpers.h"
#include "platform/user_interaction.h"

#include <QTreeWidget>

namespace app {

void TMainForm::DeleteActionExecute() {
    if (!CheckSelection()) {
        QTreeWidgetItem* item = ListView->selectedItems().first();
        // Refers into the item, so it must not be used after the item is deleted.
        const TArchiveRecord& archive = static_cast<const TArchiveItem*>(item)->Record;
        const std::string question = "Delete backup archive \"" + archive.Caption.toStdString() + "\" from your disk?";
        if (platform::Interaction().ShowMessage(question, "Confirm", platform::MessageIcon::Question,
                                                platform::MessageButtons::OkCancel) == platform::mrOk) {
            // A file that cannot be deleted leaves the list all the same; a
            // cabinet set goes with all its parts.
            catalog::DeleteArchive(platform::JoinPath(catalog::GetBackupFolder(), archive.FileName));
            delete item;
            ReselectFocused();
        }
    }
    ListView->setFocus();
    // Asked again because the earlier item may be gone; with nothing selected, the details show
    // "n/a".
    const QList<QTreeWidgetItem*> selected = ListView->selectedItems();
    ShowDetails(selected.isEmpty() ? nullptr : selected.first());
}

}  // namespace app
