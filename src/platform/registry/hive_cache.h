#pragma once

#include "platform/registry/hive.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform::registry {

// The parsed hives of this process, one per file, shared by all TRegistry
// objects so that their many short uses do not parse a large file again.
// A file is parsed again only when its size, time or identity changed; a hive
// with unsaved changes stays as it is until it is saved.
class HiveCache {
public:
    static std::shared_ptr<Hive> Acquire(const std::filesystem::path& file, const std::string& defaultHeader);
    // Writes a changed hive back, unless Wine runs in its prefix or someone else
    // changed the file since it was read (their change would be lost).
    static void Save(Hive& hive);
};

}  // namespace platform::registry
