#include "app/forms/main_form.h"

#include "backup/staging_engine_backup_folder.h"
#include "platform/user_interaction.h"

#include <QTreeWidget>

namespace app {

void TMainForm::ExploreActionExecute()
{
    platform::Interaction().ShellOpen(backup::GetBackupFolder());
    ListView->setFocus();
}

}  // namespace app
