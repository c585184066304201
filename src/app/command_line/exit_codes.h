#pragma once

namespace app {

// What the command line answers the shell with.
enum ExitCode : int {
    ExitCompleted = 0,
    ExitFailed = 1,
    ExitNothingToBackUp = 2,
    ExitNothingToRestore = 2,
    ExitInterrupted = 3,
    // The archive was made, but items chosen could not be saved into it (it
    // lists them); or the restore ran, but items or identities were not
    // restored; or --verify found an archive that lists such items.
    ExitIncomplete = 4,
    ExitBadUsage = 64,
};

}  // namespace app
