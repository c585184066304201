#pragma once

#include <string>
#include <string_view>

namespace platform::registry {

// Registry text is UTF-16 inside Wine and UTF-8 for the program. Lone
// surrogates are carried as their 3-byte UTF-8 forms, so any UTF-16 survives
// the trip to UTF-8 and back unchanged; bytes that are not UTF-8 become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace platform::registry
