#pragma once

#include <string>

class QObject;

namespace settings {

// The program's password prompts and its plain error box, shown through the
// user interaction in use. Owner nullptr means the application: the prompt is
// centred on the screen.
bool InputPassword(QObject* owner, std::string& password);
bool InputNewPassword(QObject* owner, std::string& password);
void ShowErrorBox(const std::string& text);

}  // namespace settings
