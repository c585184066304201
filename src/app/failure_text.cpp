/*
 * Words an exception for the user, with separate advice for registry errors.
 */
#include "app/failure_text.h"

#include "platform/registry/registry.h"

namespace app {

std::string UnhandledFailureText(const std::exception& error) {
    // The cast also matches classes derived from ERegistryError. Both texts add their own full
    // stop after what().
    if (dynamic_cast<const ERegistryError*>(&error))
        return std::string(error.what()) +
               ". The Wine prefix's registry cannot be read, so nothing was changed. Restore that file from a copy "
               "(or repair it), then try again.";
    return std::string(error.what()) + ". Nothing more was done; try again, and if it happens again, report it.";
}

}  // namespace app
