#pragma once

#include <QString>

#include <filesystem>
#include <memory>

namespace app {

class StopSignals;

// Where a run of the program finds what it starts from.
struct StartupPlaces {
    std::filesystem::path optionsFile;
    std::filesystem::path programInfoFile;
    QString instanceName;
    // Where an older version kept the options; moved to optionsFile once.
    std::filesystem::path olderOptionsFile;
};

// The installed program's places: the options in the user's configuration
// folder (those beside the executable moved there), the files shipped with
// the program and the program's own single-instance name.
StartupPlaces InstalledPlaces();

// The start-up in its fixed order (prefix, options, program information,
// single instance, password gate), then the main window until it closes.
// Needs a QApplication and the user interaction installed. Returns the exit
// code: 0 for a normal end, a second start, or a refused or cancelled gate;
// 1 when start-up stopped on an error it showed.
int RunProgram(const StartupPlaces& places);

// While the answer lives, SIGTERM and SIGINT end the window as its Cancel and
// Close buttons would: the dialog on top is cancelled, then each one that
// comes up after it (a running backup or restore removes what it made, and
// its outcome box goes too), until none is left and the program ends.
std::unique_ptr<StopSignals> CloseOnStopSignals();

}  // namespace app
