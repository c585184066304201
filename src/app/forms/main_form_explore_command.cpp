/*
 * Opens the backup folder through the shell and returns the focus to the list.
 */
#include "app/forms/main_form.h"

#include "catalog/backup_folder.h"
#include "platform/user_interaction.h"

#include <QTreeWidget>

namespace app {

void TMainForm::ExploreActionExecute() {
    platform::Interaction().ShellOpen(catalog::GetBackupFolder());
    ListView->setFocus();
}

}  // namespace app
