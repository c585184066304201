#pragma once

#include "app/command_line/command_line_options.h"
#include "backup/backup_selection.h"

namespace app {

// backup --backup: the Backup command's run with everything checked (or what
// --identity and --only leave of it), without a window; progress on standard
// error, the archive's path on standard output. SIGINT and SIGTERM stop it
// as Cancel does. Answers an ExitCode.
int RunBackupCommand(const CommandLineOptions& options);

// The tree of a command-line backup of identities (their ids, in the
// wizard's order): an identity is checked when --identity names its user
// name in any letter case, or when no --identity was given; a component
// item when --only names its kind, or when no --only was given. The names
// among wanted that match no identity go to unmatched.
std::vector<backup::BackupTreeNode> CommandLineSelection(const CommandLineOptions& options,
                                                         const std::vector<std::string>& identities,
                                                         const std::vector<std::string>& userNames,
                                                         std::vector<std::string>& unmatched);

}  // namespace app
