#pragma once

#include "app/backup_catalogue.h"
#include "app/command_line/command_line_options.h"

#include <string>
#include <vector>

namespace app {

// backup --list [--json]: the archives of the backup folder the main window
// lists, newest first by the backup time in their names; deletes nothing.
// Answers an ExitCode.
int RunListCommand(const CommandLineOptions& options);

// One archive a line: file name, date and time, size and "encrypted" or
// "plain", in aligned columns.
std::string CatalogueText(const std::vector<CatalogueEntry>& entries);

// A JSON array with an object per archive: "file", "path" (the host path,
// from folder), "time" (ISO 8601, local with offset), "size" in bytes and
// "encrypted".
std::string CatalogueJson(const std::vector<CatalogueEntry>& entries, const std::string& folder);

}  // namespace app
