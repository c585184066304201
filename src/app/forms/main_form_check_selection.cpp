#include "app/forms/main_form.h"

#include "platform/user_interaction.h"

#include <QTreeWidget>

namespace app {

bool TMainForm::CheckSelection() {
    ReselectFocused();
    const char* refusal = nullptr;
    if (ListView->topLevelItemCount() == 0)
        refusal = "Create at least one backup file using Backup button!";
    else if (!SelectedArchive())
        refusal = "Please, select backup archive first!";
    if (!refusal)
        return false;
    platform::Interaction().ShowMessage(refusal, "Information", platform::MessageIcon::Information,
                                        platform::MessageButtons::Ok);
    return true;
}

}  // namespace app
