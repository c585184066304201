#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::registry {

// Writes UTF-16 text the way Wine writes it into its registry files: printable
// ASCII as is, the backslash and the given quote characters escaped, control
// characters as \n-style letters or octal, everything above 127 as \xHHHH
// (padded to four digits when a hex digit follows, so it reads back unambiguous).
void AppendWineEscaped(std::string& out, std::u16string_view text, char16_t quote, char16_t otherQuote = 0);

// Appends the value in lower-case hex, padded with leading zeros to
// minimumDigits.
void AppendHexNumber(std::string& out, uint64_t value, int minimumDigits);

// The control characters Wine writes as a backslash and a letter; 0 when none.
char EscapeLetterFor(char16_t control);
// The control character a backslash-letter escape stands for; 0 when unknown.
char16_t ControlForEscapeLetter(char letter);

}  // namespace platform::registry
