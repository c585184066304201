#pragma once

#include "platform/ui_language.h"

#include <filesystem>
#include <optional>

namespace app {

// The help collection written in language, "<name>_ru.qhc" beside the
// English "<name>.qhc"; the English one when that language has none there.
std::filesystem::path HelpCollectionIn(const std::filesystem::path& english, platform::UiLanguage language);

// The help collection is installed read-only, but the help engine writes
// beside its collection (its settings and the full-text index). So the
// collection "<name>.qhc" and its documentation "<name>.qch" are copied into
// folder, anew whenever the shipped ones changed; the copy's path, or
// nothing when the shipped collection is missing or cannot be copied.
std::optional<std::filesystem::path> WritableHelpCollection(const std::filesystem::path& shipped,
                                                            const std::filesystem::path& folder);

}  // namespace app
