#pragma once

#include <optional>
#include <string>
#include <vector>

namespace restore {

// The first disagreement between index.txt and the names of the entries a
// cabinet holds, in words; empty when they agree. Each file the index names
// must be an entry, and every other entry must be named by it (index.txt
// itself and the list of items the backup could not save aside), and no
// name may be held twice. No index text at all: the
// cabinet holds no index.txt.
std::string IndexDisagreement(const std::vector<std::string>& entries, const std::optional<std::string>& indexText);

}  // namespace restore
