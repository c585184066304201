#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/cab_pieces.h"
#include "backup/backup_selection.h"
#include "backup/disk_space.h"
#include "backup/staging_files_from_place.h"
#include "catalog/item_problems.h"
#include "catalog/progress.h"

namespace archive {
class TCabCompressor;
}

namespace backup {

// How a backup run ended.
enum class BackupOutcome {
    Completed,          // items were staged and the archive is in the backup folder
    CompletedWithProblems,  // the archive is in the backup folder, but lacks what Problems() names
    Failed,             // an error stopped the run
    Aborted,            // items were staged, then the run was cancelled
    NothingToBackUp,    // no item was staged
};

// What the one showing a run gives it.
struct BackupRunHooks {
    // A step's caption and percent while staging and encrypting; answers
    // false once the run is cancelled.
    catalog::ProgressCallback progress;
    // The percent alone, where packing and encrypting begin and end.
    std::function<void(int percent)> showPercent;
    // True once the run was asked to stop.
    std::function<bool()> cancelled;
};

// Whether the archive made is encrypted, read from the options by the one
// starting the run; an empty password keeps the plain archive.
struct BackupEncryption {
    bool encrypt = false;
    std::string password;

    BackupEncryption() = default;
    BackupEncryption(bool encrypt, std::string password);
    BackupEncryption(const BackupEncryption&) = delete;
    BackupEncryption& operator=(const BackupEncryption&) = delete;
    BackupEncryption(BackupEncryption&& other) noexcept;
    // Wipes the password from memory.
    ~BackupEncryption();
};

// What the user reads after a run that ended CompletedWithProblems: that
// the backup is incomplete, how many items it lacks and what to do.
std::string CompletedWithProblemsText(std::size_t problemCount);

// One problem as a line of the list shown with that text: the item, then why.
std::string ProblemLine(const catalog::ItemProblem& problem);

// A backup without a window, shared by the backup window and the command
// line: the write test, staging of what the tree selects, the index, packing
// the staging folder into the backup folder and encrypting the archive when
// the options ask for it.
//
// The compressor belongs to the caller, who hooked its owner and its status
// events; the run waits for the compressor's end in a local event loop, so a
// cancel arrives as an event (a button, a signal) that sets what cancelled()
// answers and aborts a busy compressor.
//
// Whatever the outcome, the staging folder is emptied once prepared, and only
// a complete archive ever carries an archive's name: a failed or cancelled
// run leaves nothing in the backup folder.
class BackupRun {
public:
    BackupRun(archive::TCabCompressor& compressor, BackupRunHooks hooks, BackupEncryption encryption);

    // What one cabinet file may hold; a backup that needs more is written
    // as a cabinet set (catalog::ArchivePartName names its parts).
    std::uint32_t MaxCabSize = 2147483647;
    // What one cabinet entry may hold; a larger file goes into the archive
    // as consecutive pieces of this size, which a restore joins again.
    std::uint32_t MaxEntrySize = archive::kLargestEntry;
    // Fewer file entries per cabinet than the format's 65,535 (0 keeps
    // it), so that tests make sets of little data.
    unsigned MaxCabFiles = 0;
    // Where the run stages, a Windows path; empty for the program's staging
    // folder. A folder given here is made when missing, emptied of files
    // first and removed with all it holds at the end: a backup made while a
    // restore holds the staging folder stages beside it in a folder of its own.
    std::string OwnStagingFolder;
    // Where the run reads the free space it checks before it begins.
    FreeSpaceReading FreeSpaceReader = FreeSpace;
    // The file name the archive takes once made, from the one the run
    // reserved ("DD-MM-YYYY HH-MM-SS.qvx"); unset keeps that one. Its
    // cabinets are named after it from the start, so a set holds together.
    std::function<std::string(const std::string& reservedName)> NameOnceMade;

    // Runs the backup of selection into archiveName (a ".qvx" name) in the
    // backup folder. Never throws: a failure is the outcome Failed, with its
    // reason in Error(). An item that cannot be saved (a component missing
    // as a whole, a file unreadable or gone) does not stop the others; the
    // run ends CompletedWithProblems naming it, the archive carrying the
    // list as problems.txt, or Failed when every component chosen is missing. A selection that does not fit is refused
    // before anything is copied, and an archive that failed for want of space
    // says so, each with the space needed and the space free.
    BackupOutcome Execute(const std::vector<BackupTreeNode>& selection, const std::string& archiveName);

    const std::vector<std::string>& IndexLines() const { return indexLines_; }
    // With a trailing backslash, once prepared.
    const std::string& StagingFolder() const { return stagingFolder_; }
    bool Staged() const { return staged_; }
    // The Windows path of the archive made (".qvx" or ".pak") after a
    // completed run; empty otherwise. For a set, its first part.
    const std::string& ArchivePath() const { return archivePath_; }
    // The Windows paths of the set's parts after the first, in order; empty
    // for an archive of one cabinet.
    const std::vector<std::string>& ArchiveParts() const { return archiveParts_; }
    const std::string& Error() const { return error_; }
    // Each item the archive lacks, with why (StagingResult::Problems).
    const std::vector<catalog::ItemProblem>& Problems() const { return problems_; }

private:
    void Run(const std::vector<BackupTreeNode>& selection, const std::string& archiveName);
    void BuildArchive(const std::string& archiveName, FilesFromPlace fromPlace);
    void EncryptArchive(const std::string& archivePath);
    // Encrypts one cabinet of the set into target; false after a failure or cancel, which it handled.
    bool EncryptCabinet(const std::string& cabinet, const std::string& target);
    void PublishSet(const std::string& archivePath, const std::vector<std::string>& parts);

    archive::TCabCompressor& compressor_;
    BackupRunHooks hooks_;
    BackupEncryption encryption_;
    std::vector<std::string> indexLines_;
    std::string stagingFolder_;
    bool staged_ = false;
    std::string unfinishedArchive_;  // written by this run, not yet an archive
    std::string reservation_;        // the file that holds the name reserved, while the archive takes another
    // The set's parts after the first as named (what the worker named them),
    // and the files of them written by this run that are not yet published.
    std::vector<std::string> partNames_;
    std::vector<std::string> unfinishedParts_;
    std::string archivePath_;
    std::vector<std::string> archiveParts_;
    std::string error_;
    std::vector<catalog::ItemProblem> problems_;
};

}  // namespace backup
