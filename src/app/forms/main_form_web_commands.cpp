/*
 * Each command passes its own address from the program information to the installed user
 * interaction, which opens it and reports a failure.
 */
#include "app/forms/main_form.h"

#include "app/program_info.h"
#include "platform/user_interaction.h"

namespace app {

void TMainForm::HomeActionExecute() {
    platform::Interaction().ShellOpen(ProgramInfo.PROGPAGE);
}

void TMainForm::SoftwareActionExecute() {
    platform::Interaction().ShellOpen(ProgramInfo.HOMEPAGE);
}

void TMainForm::ContactActionExecute() {
    platform::Interaction().ShellOpen(ProgramInfo.EMAIL);
}

}  // namespace app
