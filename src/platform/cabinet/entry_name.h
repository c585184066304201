#pragma once

// Cabinet entry names are outside input: one rule, used by everything that
// writes an entry to disk, keeps them inside the target folder.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The relative host path ('/'-separated) for a stored entry name, or nothing
// when the name could leave the target: empty, absolute (leading separator),
// a drive or stream designator (':'), or a component that is empty, "." or
// "..". Both '\' and '/' count as separators.
std::optional<std::string> EntryNameToRelativePath(std::string_view storedName);

}  // namespace platform
