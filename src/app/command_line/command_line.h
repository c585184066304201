#pragma once

#include <string>
#include <vector>

namespace app {

// The program started for a command (IsCommandLine): parses the arguments
// after the program's name and runs the command. Needs a QCoreApplication
// and the current prefix set; no window and no display. Answers the exit
// code, ExitBadUsage with the reason and the usage on standard error for
// arguments that are not a command.
int RunCommandLine(const std::vector<std::string>& arguments);

}  // namespace app
