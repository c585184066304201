#pragma once

#include "app/backup_catalogue.h"
#include "app/command_line/command_line_options.h"
#include "catalog/item_problems.h"

#include <optional>
#include <string>
#include <vector>

namespace app {

// backup --list [--json]: the archives of the backup folder the main window
// lists, newest first by the backup time in their names; deletes nothing.
// Answers an ExitCode.
int RunListCommand(const CommandLineOptions& options);

// What each archive of entries, in their order, says it could not save: the
// problems of a plain archive (none for a complete one); nullopt for an
// encrypted one, which cannot be read without its password, and for one
// that cannot be read.
using ArchiveProblemLists = std::vector<std::optional<std::vector<catalog::ItemProblem>>>;
ArchiveProblemLists ReadProblemLists(const std::vector<CatalogueEntry>& entries, const std::string& folder);

// One archive a line: file name, date and time, size and "encrypted" or
// "plain", in aligned columns; an incomplete archive ends its line with
// "Incomplete: N items were not saved".
std::string CatalogueText(const std::vector<CatalogueEntry>& entries, const ArchiveProblemLists& problems = {});

// A JSON array with an object per archive: "file", "path" (the host path,
// from folder), "time" (ISO 8601, local with offset), "size" in bytes,
// "encrypted", "incomplete" and "problems" (an array of {"item", "reason"}),
// the last two null where the problems are not known.
std::string CatalogueJson(const std::vector<CatalogueEntry>& entries, const std::string& folder,
                          const ArchiveProblemLists& problems = {});

}  // namespace app
