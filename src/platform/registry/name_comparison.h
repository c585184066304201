#pragma once

#include <string>
#include <string_view>

namespace platform::registry {

// Key and value names are matched and ordered the way Wine's registry does it:
// each UTF-16 unit is put through Wine's lower-case table, then the units are
// compared as unsigned numbers. So "_x" sorts before "A", ı and I stay two
// names, and characters outside the Basic Multilingual Plane are never folded.

// Wine's lower case of one UTF-16 unit.
char16_t WineLowerCaseUnit(char16_t unit);

// A form of the name that is equal for exactly the names Wine takes as one.
std::string WineFoldedName(std::string_view utf8);

// Negative, zero or positive as Wine orders the two names.
int CompareWineNames(std::string_view left, std::string_view right);

}  // namespace platform::registry
