#pragma once

#include <string>

class QLineEdit;

namespace settings {

// The text of a password field, taken out of it: the field is emptied and
// the buffer that held the text is wiped.
std::string TakeSecretText(QLineEdit& field);

// A copy of the text of a password field, which keeps it.
std::string CopySecretText(const QLineEdit& field);

// Empties a password field, wiping what it held.
void WipeSecretField(QLineEdit& field);

}  // namespace settings
