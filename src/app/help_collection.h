#pragma once

#include <filesystem>
#include <optional>

namespace app {

// The help collection is installed read-only, but the help engine writes
// beside its collection (its settings and the full-text index). So the
// collection and the documentation files beside it (".qch") are copied into
// folder, anew whenever the shipped ones changed; the copy's path, or
// nothing when the shipped collection is missing or cannot be copied.
std::optional<std::filesystem::path> WritableHelpCollection(const std::filesystem::path& shipped,
                                                            const std::filesystem::path& folder);

}  // namespace app
