#pragma once

// A plain archive whose backup could not save two items: gcab packs a
// message store file, index.txt naming it, and problems.txt listing the two.

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/item_problems.h"

namespace testsupport {

// The two items IncompleteArchive lists, in its order.
std::vector<catalog::ItemProblem> IncompleteArchiveProblems();

// Packs the archive at cabinet (made anew); with listFirst, problems.txt is
// the cabinet's first entry, else its last (as a backup sorts it). Throws
// std::runtime_error when gcab fails.
void MakeIncompleteArchive(const std::filesystem::path& cabinet, bool listFirst = false);

}  // namespace testsupport
