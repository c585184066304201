#pragma once

#include <string>

namespace settings {

// The program's light text scrambler: each byte XOR a fixed key, written as
// two upper-case hexadecimal digits. It hides nothing from a determined
// reader; the options file uses it only for a password field kept from older
// versions, the program information file to keep its texts from casual edits.
std::string ScrambleText(const std::string& text);

// Reverse of ScrambleText, forgiving by design: the text is read in groups of
// two characters (a last lone character is a group of its own), and a group
// that is not hexadecimal counts as 0.
std::string UnscrambleText(const std::string& text);

}  // namespace settings
