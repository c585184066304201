#pragma once

namespace app {

// What the command line answers the shell with.
enum ExitCode : int {
    ExitCompleted = 0,
    ExitFailed = 1,
    ExitNothingToBackUp = 2,
    ExitInterrupted = 3,
    ExitIncomplete = 4,  // the archive was made, but components chosen were missing from it
    ExitBadUsage = 64,
};

}  // namespace app
