#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/item_problems.h"

namespace restore {

// The items a backup could not save, as the archive's problems.txt lists
// them, read from the plain cabinet at a host path (of a cabinet set, its
// first part) without extracting any other entry; the reading stops once the
// list is read. Empty when the
// cabinet holds no list (a complete backup); nullopt when it cannot be read
// as a cabinet. A list larger than any backup writes is read only in part.
std::optional<std::vector<catalog::ItemProblem>> ReadArchiveProblems(const std::filesystem::path& cabinetPath);

// The words a window or a list shows for an incomplete archive:
// "Incomplete: 3 items were not saved".
std::string IncompleteText(std::size_t problemCount);

}  // namespace restore
