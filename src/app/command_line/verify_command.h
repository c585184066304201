#pragma once

#include "app/command_line/command_line_options.h"

#include <istream>

namespace app {

// backup --verify ARCHIVE: checks the archive and says what it checked and
// the first fault it found; writes nothing. A ".pak" opens with the first
// line of input when --password-stdin is given, else with the stored
// password. Answers ExitCompleted only for a whole archive, and
// ExitIncomplete for a whole archive that lists items it could not save
// (printed one a line).
int RunVerifyCommand(const CommandLineOptions& options, std::istream& input);

}  // namespace app
