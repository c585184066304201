/*
 * Parses the arguments, runs the one command they name and answers its exit code. A backup's code
 * passes through ReportBackupOutcome on the way out; the other commands' codes are returned
 * directly.
 */
#include "app/command_line/command_line.h"

#include "app/command_line/backup_command.h"
#include "app/command_line/backup_outcome_report.h"
#include "app/command_line/command_line_options.h"
#include "app/command_line/exit_codes.h"
#include "app/command_line/list_command.h"
#include "app/command_line/restore_command.h"
#include "app/command_line/timer_units.h"
#include "app/command_line/verify_command.h"

#include <cstdio>
#include <iostream>

namespace app {

int RunCommandLine(const std::vector<std::string>& arguments) {
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    if (!parsed.Options) {
        // Standard output stays empty on bad usage, so a script reading it never takes the usage
        // for a result.
        std::fprintf(stderr, "backup: %s\n\n%s", parsed.Error.c_str(), UsageText().c_str());
        return ExitBadUsage;
    }
    const CommandLineOptions& options = *parsed.Options;
    switch (options.Command) {
    case CommandKind::Backup: return ReportBackupOutcome(RunBackupCommand(options));
    case CommandKind::List: return RunListCommand(options);
    case CommandKind::Verify: return RunVerifyCommand(options, std::cin);
    case CommandKind::Restore: return RunRestoreCommand(options, std::cin);
    case CommandKind::InstallTimer: return RunInstallTimerCommand();
    // Help leaves the switch for the usage text below. With no default case, a new CommandKind
    // without a case of its own would end there too and answer ExitCompleted.
    case CommandKind::Help: break;
    case CommandKind::Version: std::fputs(VersionText().c_str(), stdout); return ExitCompleted;
    }
    std::fputs(UsageText().c_str(), stdout);
    return ExitCompleted;
}

}  // namespace app
