#pragma once

#include <string>

class QByteArray;
class QString;

namespace platform {

// Overwrites the characters of a secret (for a std::string the unused room of
// its buffer too, where a shorter earlier value may linger) and empties it.
// A Qt text shared with another holder is copied first, so only this holder's
// buffer is wiped; callers take a text out of its last other holder first.
void WipeSecret(std::string& text);
void WipeSecret(QString& text);
void WipeSecret(QByteArray& bytes);

}  // namespace platform
