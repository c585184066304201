/*
 * Runs one backup from the command line and turns its result into messages and an exit code.
 * Everything that can refuse the run, from settings to locks and interrupted restores, is checked
 * before the compressor and the run are set up. The run then works synchronously, while its
 * callbacks show progress, let Qt handle events and pass on a stop signal. Old archives are
 * thinned out only after a backup without problems, still under the same lock.
 */
#include "app/command_line/backup_command.h"

#include "app/archive_retention.h"
#include "app/command_line/exit_codes.h"
#include "app/command_line/program_settings.h"
#include "app/command_line/progress_report.h"
#include "app/command_line/stop_signals.h"
#include "app/failure_text.h"
#include "app/leftovers.h"
#include "app/prefix_and_folder_lock.h"
#include "archive/cab_compressor.h"
#include "backup/backup_run.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "mailenv/identities.h"
#include "platform/path_helpers.h"
#include "platform/registry/registry.h"
#include "platform/text_case.h"
#include "settings/missing_password.h"
#include "settings/options.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace app {

namespace {

// Messages go to stderr, which leaves stdout to the path of the finished archive, so a script can
// read it from there.
void Tell(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

bool Contains(const std::vector<catalog::ComponentKind>& kinds, catalog::ComponentKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Cases that break out of the switch share the interrupted ending below; the others return their
// own code.
int ReportOutcome(backup::BackupOutcome outcome, const backup::BackupRun& run, bool signalled) {
    switch (outcome) {
    case backup::BackupOutcome::Completed:
        Tell("Backup completed successfully");
        std::printf("%s\n", HostPathOf(run.ArchivePath()).c_str());
        return ExitCompleted;
    case backup::BackupOutcome::CompletedWithProblems:
        Tell(backup::CompletedWithProblemsText(run.Problems().size()));
        for (const catalog::ItemProblem& problem : run.Problems())
            Tell("  " + backup::ProblemLine(problem));
        std::printf("%s\n", HostPathOf(run.ArchivePath()).c_str());
        return ExitIncomplete;
    case backup::BackupOutcome::NothingToBackUp:
        // A run stopped early may also end with nothing to back up; when a signal came, it is
        // reported as interrupted instead.
        if (!signalled) {
            Tell("Nothing to backup");
            return ExitNothingToBackUp;
        }
        break;
    case backup::BackupOutcome::Aborted: break;
    case backup::BackupOutcome::Failed: Tell("Backup failed: " + run.Error()); return ExitFailed;
    }
    Tell("Backup interrupted: nothing was kept");
    return ExitInterrupted;
}

// One old archive that cannot be removed makes the exit code a failure, although the new backup is
// complete and its path already printed.
int KeepNewest(int keep, const std::string& madeArchive) {
    const std::string folder = catalog::GetBackupFolder();
    const RetentionResult result = RemoveOldArchives(folder, keep, madeArchive);
    for (const std::string& name : result.Removed)
        Tell("Removed the old archive " + name);
    for (const std::string& name : result.NotRemoved)
        Tell("The old archive " + name + " could not be removed");
    return result.NotRemoved.empty() ? ExitCompleted : ExitFailed;
}

}  // namespace

// Starts from the whole tree and narrows it twice, first by identity and then by component; an
// empty list of either leaves that side as it was. userNames must run parallel to identities,
// because names are matched to tree nodes by index.
std::vector<backup::BackupTreeNode> CommandLineSelection(const CommandLineOptions& options,
                                                         const std::vector<std::string>& identities,
                                                         const std::vector<std::string>& userNames,
                                                         std::vector<std::string>& unmatched) {
    std::vector<backup::BackupTreeNode> tree = backup::WholeBackupTree(identities);
    if (!identities.empty() && !options.Identities.empty()) {
        // With identities present, the first top node is the one holding them, one child for each
        // in the order of the list.
        std::vector<backup::BackupTreeNode>& identityNodes = tree.front().Children;
        for (std::size_t identity = 0; identity < identityNodes.size(); ++identity) {
            identityNodes[identity].Checked = false;
            // The loop does not end at the first match, and two identities with the same user name
            // are both checked.
            for (const std::string& name : options.Identities)
                if (platform::EqualIgnoringCase(name, userNames[identity]))
                    identityNodes[identity].Checked = true;
        }
    }
    // Done even when there are no identities: each name asked for is then unmatched, and the
    // caller refuses instead of making a backup without it.
    for (const std::string& name : options.Identities) {
        const bool matched = std::any_of(userNames.begin(), userNames.end(), [&](const std::string& userName) {
            return platform::EqualIgnoringCase(name, userName);
        });
        if (!matched)
            unmatched.push_back(name);
    }
    if (!options.Components.empty()) {
        // Only leaves are set by their kind. A node with children keeps its own mark, so an
        // identity unchecked above stays unchecked even when leaves below it become checked.
        const std::function<void(backup::BackupTreeNode&)> narrow = [&](backup::BackupTreeNode& node) {
            if (node.Children.empty())
                node.Checked = Contains(options.Components, node.Kind);
            for (backup::BackupTreeNode& child : node.Children)
                narrow(child);
        };
        for (backup::BackupTreeNode& top : tree)
            for (backup::BackupTreeNode& node : top.Children)
                narrow(node);
    }
    return tree;
}

namespace {

int RunBackup(const CommandLineOptions& options) {
    if (const auto problem = LoadProgramSettings()) {
        Tell("Backup failed: " + *problem);
        return ExitFailed;
    }
    // Checked after the settings are loaded, since it judges the options just read, and before any
    // lock is taken or file written.
    if (const auto missing = settings::MissingPasswordMessage(settings::Options)) {
        Tell("Backup refused: " + *missing);
        return ExitFailed;
    }
    if (options.Folder) {
        if (const auto problem = UseFolderArgument(*options.Folder)) {
            Tell("Backup failed: " + *problem);
            return ExitFailed;
        }
    }

    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    std::vector<std::string> userNames;
    for (const std::string& id : identities)
        userNames.push_back(mailenv::GetIdentityUserName(id));
    std::vector<std::string> unmatched;
    const std::vector<backup::BackupTreeNode> selection =
        CommandLineSelection(options, identities, userNames, unmatched);
    // Only the first unmatched name is told; one is enough to refuse the run.
    if (!unmatched.empty()) {
        Tell("Backup failed: no identity has the user name \"" + unmatched.front() + "\"");
        return ExitFailed;
    }

    // The lock lives until this function returns, so it covers staging, packing and the removal of
    // old archives at the end.
    const platform::RunLock lock = LockPrefixAndBackupFolder();
    if (!lock.Held()) {
        Tell("Backup refused: " + BusyRunMessage(lock));
        return ExitFailed;
    }
    // Comes before the backup so that a component left half replaced is not archived in that
    // state. A notice that does not refuse runs is only told, and the backup goes on.
    if (const auto notice = PutBackInterruptedRestore(lock)) {
        Tell(notice->Text);
        if (notice->RunsRefused) {
            Tell("Backup refused: a component is still half replaced by an interrupted restore");
            return ExitFailed;
        }
    }
    for (const std::filesystem::path& leftover : RemoveLeftovers(lock))
        Tell("Removed the leftover of an earlier run that was stopped: " + leftover.string());

    ProgressReport progress(stderr);
    // Owns the compressor and deletes it on each way out. It is declared after progress, so
    // progress, which the compressor's callbacks refer to, is destroyed later.
    QObject owner;
    auto* compressor = new archive::TCabCompressor(&owner);
    compressor->Loaded();
    compressor->OnStatusChange = [&progress](std::uint64_t processed, std::uint64_t total) {
        // A total of 0 is shown as 0 percent, which also avoids dividing by it.
        progress.Show("Creating backup file", total ? static_cast<int>(processed * 100 / total) : 0);
    };
    StopSignals stop;
    compressor->OnEndCompression = [&progress, &stop, compressor] {
        // The end is reported for stopped and failed packing as well, and those must not show 100
        // percent.
        if (!stop.Received() && !compressor->Failed())
            progress.Show("Creating backup file", 100);
    };
    // Aborting is for a compressor at work; at other moments the signal takes effect through the
    // stop checks handed to the run below.
    QObject::connect(&stop, &StopSignals::Stopped, compressor, [compressor] {
        if (compressor->Busy())
            compressor->Abort();
    });
    // The last display is kept inside the callback, hence mutable: a thousand files at the same
    // caption and percentage cost one display and one round of events.
    backup::BackupRun run(*compressor,
                          {[&, shown = std::pair<std::string, int>{}](const std::string& caption, int percent) mutable {
                               // Asked once a file: events, a stop signal among them, are taken when
                               // what is shown changes, or they would cost more than small files' staging.
                               if (shown.first != caption || shown.second != percent) {
                                   shown = {caption, percent};
                                   progress.Show(caption, percent);
                                   QCoreApplication::processEvents();
                               }
                               // Read after the events above, so a signal delivered there already
                               // counts in this answer.
                               return !stop.Received();
                           },
                           // Packing reports through the compressor, encrypting through progress.
                           [](int) { QCoreApplication::processEvents(); }, [&] { return stop.Received(); }},
                          {settings::Options.EncryptBackups, settings::Options.Password});
    const backup::BackupOutcome outcome = run.Execute(selection, catalog::MakeBackupFileName());
    // Progress and messages share stderr, so the progress display is ended before the outcome is
    // told.
    progress.Finish();
    const int code = ReportOutcome(outcome, run, stop.Received());
    // A backup with problems removes nothing, as an older archive may hold what this one lacks.
    if (code != ExitCompleted || !options.Keep)
        return code;
    // The new archive is named to the retention so that it survives even if others in the folder
    // bear later times. Only the file name is passed, because that is what the catalogue entries
    // are compared with.
    return KeepNewest(*options.Keep, platform::FileNameOf(run.ArchivePath()));
}

}  // namespace

int RunBackupCommand(const CommandLineOptions& options) {
    // Reading the identities meets the prefix's registry before any run.
    try {
        // Only registry errors are turned into a message and an exit code here; other exceptions
        // pass on to the caller.
        return RunBackup(options);
    } catch (const ERegistryError& error) {
        Tell("Backup failed: " + UnhandledFailureText(error));
        return ExitFailed;
    }
}

}  // namespace app
