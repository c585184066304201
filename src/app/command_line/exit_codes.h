#pragma once

namespace app {

// What the command line answers the shell with.
enum ExitCode : int {
    ExitCompleted = 0,
    ExitFailed = 1,
    ExitNothingToBackUp = 2,
    ExitInterrupted = 3,
    ExitBadUsage = 64,
};

}  // namespace app
