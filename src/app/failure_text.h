#pragma once

#include <exception>
#include <string>

namespace app {

// What the user reads when a command or the window stopped on an error that
// nothing below it could handle: the error's own reason, and for a damaged
// registry file of the prefix, what to do about it.
std::string UnhandledFailureText(const std::exception& error);

}  // namespace app
