#pragma once

#include "platform/wine_prefix.h"
#include "settings/options.h"

#include <QLoggingCategory>

#include <optional>
#include <string>

namespace app {

// Start-up milestones, off unless asked for ("quorvex.startup.info=true" in
// QT_LOGGING_RULES); they help tell where a start stopped.
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// The text of the "Error" box when the prefix to work on does not exist;
// nothing when it does.
std::optional<std::string> MissingPrefixMessage(const platform::WinePrefix& prefix);

// Puts back whole what a restore interrupted by a crash or a power cut left
// half replaced, unless another run holds the prefix, and gives the text of
// the box that tells which components were put back, or could not be, and
// where; nothing when no restore was interrupted. What was put back is told
// once; what could not be is told at each start until it is put right.
std::optional<std::string> InterruptedRestoreMessage();

// The text of the box at the window's start about other runs: that a backup
// or restore runs on the prefix or the backup folder (the window opens all
// the same, and refuses its own runs until that one ends), or which
// leftovers of runs that were stopped before their end were removed; nothing
// when there is neither.
std::optional<std::string> OtherRunsMessage();

enum class GateOutcome { Passed, Cancelled, Refused };

// The start-up password gate: asks only when protection is on and a password
// is set; one try, compared exactly. A wrong password is told before the
// program ends.
GateOutcome PasswordGate(const settings::TOptions& options);

}  // namespace app
