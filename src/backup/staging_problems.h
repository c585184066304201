#pragma once

#include <functional>

#include "catalog/item_problems.h"

namespace backup {

// Told each item a copy routine could not save (a file unreadable or gone,
// a folder that cannot be listed) and why; the routine then goes on with the
// others. A routine given none throws EStagingError instead.
using ProblemCallback = std::function<void(catalog::ItemProblem problem)>;

}  // namespace backup
