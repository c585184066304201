#pragma once

#include "platform/registry/hive.h"

#include <filesystem>
#include <memory>
#include <string>

namespace platform::registry {

// Reads and parses a hive file; a missing file gives an empty hive that will
// be written with `defaultHeader`. Throws ERegistryError for a damaged file.
std::shared_ptr<Hive> ReadHiveFile(const std::filesystem::path& file, const std::string& defaultHeader);

// Replaces the file with `contents` as one step: a temporary file in the same
// folder, written, synced and renamed over it, keeping the old file's mode.
// Throws ERegistryError; on failure the old file is untouched.
void ReplaceFile(const std::filesystem::path& file, const std::string& contents);

}  // namespace platform::registry
