#pragma once

#include <optional>
#include <string>
#include <string_view>

// Bytes written as hexadecimal digits, two a byte, high digit first.
namespace platform {

enum class HexCase { Upper, Lower };

// The digit for a value from 0 to 15.
char HexDigit(unsigned value, HexCase letters);

// The value of one digit, either case; -1 for any other character.
int HexDigitValue(char digit);

// Two digits a byte ("7B00FF").
std::string HexText(std::string_view bytes, HexCase letters = HexCase::Upper);

// The bytes of a text of digit pairs, either case; nullopt for an odd length
// or a character that is no digit.
std::optional<std::string> BytesFromHexText(std::string_view text);

}  // namespace platform
