#include "app/forms/main_form.h"

#include "platform/user_interaction.h"
#include "settings/forms/options_form.h"
#include "settings/options.h"

#include <QTreeWidget>

namespace app {

void TMainForm::OptionsActionExecute() {
    // Saving the options as they stand proves they may be changed at all.
    if (!settings::SaveOptions()) {
        platform::Interaction().ShowMessage(tr("You are not authorized to change options!").toStdString(),
                                            "Information", platform::MessageIcon::Warning,
                                            platform::MessageButtons::Ok);
        return;
    }
    settings::TOptionsForm form(this);
    if (form.exec() == platform::mrOk)
        RefreshCatalogue();
    ListView->setFocus();
}

}  // namespace app
