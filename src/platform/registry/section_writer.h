#pragma once

#include "platform/registry/hive.h"

#include <string>

namespace platform::registry {

// Writes a key's section as Wine writes it: the [path] line with the change
// time in seconds, "#time=" with the same moment as a FILETIME, the extra
// lines kept from the file, then one line per value.
void AppendSection(std::string& out, const std::string& path, const KeyNode& node);

// One value line in Wine's choice of form: "text" / str(N):"text" for properly
// terminated strings, dword: for 4-byte dwords, else hex: / hex(N): wrapped
// after 76 columns with a backslash.
void AppendValueLine(std::string& out, const RegistryValue& value);

}  // namespace platform::registry
