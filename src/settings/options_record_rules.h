#pragma once

#include "settings/options.h"

#include <optional>
#include <string>

namespace settings {

// What in a record breaks its own fields' rules, so that reading it would
// make up a password or a folder nobody chose: an old-style password field
// that is not the scrambled form (pairs of upper-case hexadecimal digits, or
// 255 digits when it was cut), a folder holding a control character, or bytes
// after either text that are not the zeros a writer leaves there. Nothing when
// the record keeps them all. Never quotes the fields' contents.
std::optional<std::string> OptionsRecordFault(const OptionsRecord& record);

}  // namespace settings
