/*
 * Guards the commands that need an archive, telling an empty catalogue apart from a missing
 * selection in the message it shows.
 */
#include "app/forms/main_form.h"

#include "platform/user_interaction.h"

#include <QTreeWidget>

namespace app {

bool TMainForm::CheckSelection() {
    // Comes first: a focused row that lost its selection would otherwise be refused.
    ReselectFocused();
    QString refusal;
    if (ListView->topLevelItemCount() == 0)
        refusal = tr("Create at least one backup file using Backup button!");
    else if (!SelectedArchive())
        refusal = tr("Please, select backup archive first!");
    if (refusal.isEmpty())
        return false;
    platform::Interaction().ShowMessage(refusal.toStdString(), "Information", platform::MessageIcon::Information,
                                        platform::MessageButtons::Ok);
    return true;
}

}  // namespace app
