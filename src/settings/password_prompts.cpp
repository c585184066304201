/*
 * Hands the password prompts and the error box on to whatever platform::Interaction() gives at
 * each call, so callers depend on these three functions alone.
 */
#include "settings/password_prompts.h"

#include "platform/user_interaction.h"

namespace settings {

bool InputPassword(QObject* owner, std::string& password) {
    return platform::Interaction().InputPassword(owner, password);
}

bool InputNewPassword(QObject* owner, std::string& password) {
    return platform::Interaction().InputNewPassword(owner, password);
}

void ShowErrorBox(const std::string& text) {
    platform::Interaction().ShowMessage(text, "Error", platform::MessageIcon::Error, platform::MessageButtons::Ok);
}

}  // namespace settings
