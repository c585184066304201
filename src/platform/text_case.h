#pragma once

#include <string_view>

namespace platform {

// UTF-8 texts compared the way Windows compares file and variable names:
// equal when they differ only in letter case (any script, not only ASCII).
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform
