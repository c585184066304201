/*
 * Records how a command-line backup ended and hands its exit code back unchanged.
 * BackupOutcomeText words both the log line and the notification; IsRunBySystemd decides whether
 * the line says "scheduled" and whether a notification may follow.
 */
#include "app/command_line/backup_outcome_report.h"

#include "app/app_file_path.h"
#include "app/command_line/exit_codes.h"
#include "platform/desktop_notification.h"

#include <QDateTime>

#include <cstdlib>
#include <fstream>

namespace app {

// Each phrase has to read on after "backup" in the log and after "The scheduled backup" in the
// notification.
std::string BackupOutcomeText(int exitCode) {
    switch (exitCode) {
    case ExitCompleted: return "completed";
    case ExitFailed: return "failed";
    case ExitNothingToBackUp: return "found nothing to back up";
    case ExitInterrupted: return "was interrupted";
    case ExitIncomplete: return "completed with problems: items that could not be saved are missing";
    default: return "ended with exit code " + std::to_string(exitCode);
    }
}

std::filesystem::path BackupLogFile() {
    return UserStateFolder() / "backup.log";
}

bool IsRunBySystemd() {
    // systemd sets INVOCATION_ID for the services it starts; an empty value counts as unset.
    const char* invocation = std::getenv("INVOCATION_ID");
    return invocation && *invocation;
}

int ReportBackupOutcome(int exitCode) {
    const bool scheduled = IsRunBySystemd();
    const std::string outcome = BackupOutcomeText(exitCode);
    // The error goes unread and an ofstream does not throw by default, so a log that cannot be
    // opened costs the line, not the run.
    std::error_code error;
    std::filesystem::create_directories(BackupLogFile().parent_path(), error);
    std::ofstream(BackupLogFile(), std::ios::app)
        << QDateTime::currentDateTime().toString(Qt::ISODate).toStdString() << (scheduled ? " scheduled" : "")
        << " backup " << outcome << " (exit code " << exitCode << ")\n";
    if (scheduled && exitCode != ExitCompleted) {
        // Interrupted counts as failed: code 3 gets the title "The scheduled backup failed", code
        // 4 a title with its own outcome words.
        const bool failed = exitCode != ExitIncomplete && exitCode != ExitNothingToBackUp;
        platform::NotifyDesktop(failed ? "The scheduled backup failed" : "The scheduled backup " + outcome,
                                "The daily backup of your Outlook Express data " + outcome +
                                    ". Its reason is in the log: journalctl --user -u quorvex-backup.service",
                                failed);
    }
    return exitCode;
}

}  // namespace app
