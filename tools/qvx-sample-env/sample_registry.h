#pragma once

#include "sample_layout.h"

namespace platform {
class WinePrefix;
}

namespace sampleenv {

// Fills user.reg and system.reg of the prefix with the keys a Windows user of
// the mail client has: identities, accounts, rules, signatures, settings,
// shell folders, environment, profile list and version.
void WriteSampleRegistry(const platform::WinePrefix& prefix, const SampleLayout& layout);

}  // namespace sampleenv
