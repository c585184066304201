#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/backup_run.h"
#include "backup/backup_selection.h"
#include "catalog/progress.h"
#include "restore/restore_plan.h"

namespace app {

// A restore replaces whole folders, files and registry values. Before it
// changes anything, everything it will write over is saved as an ordinary
// archive in the backup folder: a backup of exactly the components the
// restore writes, taken of the present identities the mappings lead to.
// Restoring that archive (its identities map onto themselves by user name)
// puts the machine back as it was.

// What the one showing the run gives it; no widgets, so a window and the
// command line both drive it.
struct SafetyArchiveHooks {
    // A step's caption and percent; false once the run is to stop.
    catalog::ProgressCallback progress;
    // True once the run was asked to stop (a button, a signal).
    std::function<bool()> cancelled;
};

enum class SafetyOutcome {
    Made,           // the archive is complete and verified: the restore may begin
    NothingToKeep,  // the restore writes over nothing that exists now: it may begin
    Failed,         // no archive: the restore must not begin (Reason says why)
    Cancelled,      // stopped by the user; no archive
};

struct SafetyArchiveResult {
    SafetyOutcome Outcome = SafetyOutcome::Failed;
    std::string ArchivePath;  // Windows path of the archive made, when Made
    std::string Reason;       // why none was made, when Failed
};

// The backup selection of what a restore of roots with mappings writes over,
// by the restore run's rule (checked all the way up; an identity's component
// through its first checked mapping line, into that line's present identity):
// "Identities" with one node per present identity written into, in the order
// first met, holding its components in tree order, then "Common". A file or
// folder component whose place does not exist now is left out: there is
// nothing to keep of it. Empty when nothing would be kept.
std::vector<backup::BackupTreeNode> SafetySelection(const std::vector<restore::RestoreNode>& roots,
                                                    const std::vector<restore::MappingLine>& mappings);

// Makes the safety archive of what a restore of roots with mappings will
// write over, before the restore of the archive sourceArchiveName (a file
// name of the backup folder): checks that the staging and backup folders
// have room for it, backs the selection up into the backup folder (encrypted
// when encryption says so), verifies the archive whole and gives it the
// name that marks it (SafetyArchiveName). It stages in a folder of its own
// below the staging folder, which the restore holds meanwhile.
//
// Needs a running QCoreApplication (the packing waits in an event loop).
// Never throws. Whatever the outcome but Made, nothing of it is left in the
// backup folder and nothing else was changed.
SafetyArchiveResult MakeSafetyArchive(const std::vector<restore::RestoreNode>& roots,
                                      const std::vector<restore::MappingLine>& mappings,
                                      const std::string& sourceArchiveName, const backup::BackupEncryption& encryption,
                                      const SafetyArchiveHooks& hooks);

// What the user reads when the safety archive could not be made: that the
// restore did not begin and nothing was changed, and why.
std::string SafetyArchiveFailedText(const SafetyArchiveResult& result);

}  // namespace app
