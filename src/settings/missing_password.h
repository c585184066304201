#pragma once

#include "settings/options.h"

#include <optional>
#include <string>

namespace settings {

// Why no backup may be made with these options: they ask for encryption or
// for the password at start, and this account holds no password for them.
// Nothing when the options can be followed.
std::optional<std::string> MissingPasswordMessage(const TOptions& options);

}  // namespace settings
