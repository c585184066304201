/*
 * Passes the two help commands to the interaction layer and opens the about box.
 */
#include "app/forms/main_form.h"

#include "app/forms/about_box.h"
#include "platform/user_interaction.h"

namespace app {

namespace {
constexpr int workingWithArchivesTopic = 4;
}  // namespace

// Opens one fixed topic, whatever is selected.
void TMainForm::HelpActionExecute() {
    platform::Interaction().ShowHelpTopic(workingWithArchivesTopic);
}

void TMainForm::ContentesActionExecute() {
    platform::Interaction().ShowHelpContents();
}

void TMainForm::AboutActionExecute() {
    ShowAboutBox();
}

}  // namespace app
