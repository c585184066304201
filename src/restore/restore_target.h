#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace restore {

// Where a component's data goes on the host. Links are followed, so a My
// Documents that Wine links to the host's own folder keeps its link and the
// folder it leads to is replaced.
struct HostTarget {
    std::filesystem::path Real;  // the real place, its folder existing
    bool Exists = false;         // something of the expected kind is there now
};

// The target of a Windows path, the folder above it made when missing.
// Nothing, with the reason, when the path leads nowhere on this prefix or
// something of the other kind (a file for a folder, a folder for a file)
// stands in its place.
std::optional<HostTarget> ResolveHostTarget(const std::string& windowsPath, bool isFolder, std::string& reason);

// folder/name, or folder/"name 2", "name 3", ... when that is taken.
std::filesystem::path FreePathIn(const std::filesystem::path& folder, const std::string& name);

}  // namespace restore
