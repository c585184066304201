#pragma once

#include "platform/registry/hive.h"

#include <string>
#include <string_view>

namespace platform::registry {

// Reads Wine's registry text format. Everything is checked when the file is
// read, so a damaged file is refused whole (ERegistryError naming the file and
// line) instead of being half-read; values are decoded later, per key, on use.
class HiveParser {
public:
    // Fills an empty hive from the contents of its file.
    static void Parse(Hive& hive, std::string text, const FileStamp& stamp);
    // Decodes the values and extra lines of a section Parse accepted.
    static void DecodeSection(const Hive& hive, KeyNode& node);
};

}  // namespace platform::registry
