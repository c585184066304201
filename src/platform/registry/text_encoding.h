#pragma once

#include <string>
#include <string_view>

namespace platform::registry {

// Registry text is UTF-16 inside Wine and UTF-8 for the program. Lone
// surrogates are carried as their 3-byte UTF-8 forms, so any UTF-16 survives
// the trip to UTF-8 and back unchanged; bytes that are not UTF-8 become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Appends one code point (or lone surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t code);

// Names are compared the way Windows compares key and value names: without
// regard to case. Two names are equal when their folded forms are equal, and
// Wine keeps siblings in the byte order of the folded forms.
std::string FoldCase(std::string_view utf8);

}  // namespace platform::registry
