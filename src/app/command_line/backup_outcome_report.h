#pragma once

#include <filesystem>
#include <string>

namespace app {

// What a --backup run's exit code means, in words.
std::string BackupOutcomeText(int exitCode);

// The program's log of command-line backups: backup.log in the user's state
// folder ($XDG_STATE_HOME/quorvex-backup).
std::filesystem::path BackupLogFile();

// Whether systemd started this run (the daily timer does): no one reads its
// standard error as it happens.
bool IsRunBySystemd();

// Tells how a --backup run ended: one line in the log, and when systemd runs
// it and it did not end as asked, a desktop notification. Neither may fail
// the run. Answers exitCode.
int ReportBackupOutcome(int exitCode);

}  // namespace app
