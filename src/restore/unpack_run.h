#pragma once

#include <functional>
#include <string>

#include "archive/backup_crypt.h"
#include "restore/archive_fault.h"

namespace archive {
class TCabDecompressor;
}

namespace restore {

// How an unpack run ended.
enum class UnpackOutcome {
    Completed,  // every entry is in the staging folder and agrees with the index
    Failed,     // a fault stopped the run; its reason is in Error()
    Aborted,    // the run was cancelled
    NotFound,   // there is no such archive
};

// What the one showing a run gives it.
struct UnpackRunHooks {
    // The caption and percent while decrypting; answers false once the run
    // is cancelled.
    archive::ProgressCallback progress;
    // Where decrypting and unpacking begin (0) and end (100).
    std::function<void(int percent)> showPercent;
    // True once the run was asked to stop.
    std::function<bool()> cancelled;
};

// The first step of a restore without a window, shared by the unpack window,
// the command line and the benchmarks: an encrypted archive (".pak" in any
// case) is decrypted into a plain cabinet in a private temporary folder, and
// the plain cabinet is unpacked whole into the staging folder. The run is
// Completed only for a whole archive: every block's checksum held, the
// entries of each folder cover its data exactly, every entry unpacked to its
// declared size, and index.txt names exactly the entries. So a restore never
// starts from an archive that lost a file, which would empty the current
// copy and put nothing back.
//
// The decompressor belongs to the caller, who hooked its owner and its status
// events; the run waits for the decompressor's end in a local event loop, so
// a cancel arrives as an event (a button, a key) that sets what cancelled()
// answers and aborts a busy decompressor. A cancelled decryption stops at
// its next progress report.
class UnpackRun {
public:
    UnpackRun(archive::TCabDecompressor& decompressor, UnpackRunHooks hooks);

    // Unpacks archiveName into destFolder (Windows paths, the folder ending
    // with a backslash). Never throws: a failure is the outcome Failed.
    UnpackOutcome Execute(const std::string& archiveName, const std::string& destFolder, const std::string& password);

    // Why the run failed, for the user, without any "Unpacking failed: "
    // in front: "wrong password", "no password was given", "the archive is
    // damaged (file entry 14 "0_0.dbx": folder 0, block 91: checksum
    // mismatch)", "the archive is damaged (chunk 3 does not authenticate)",
    // "the archive is damaged (index.txt names "0_0.dbx", which the cabinet
    // does not hold)", or a file that could not be written. Empty unless
    // the outcome was Failed.
    const std::string& Error() const { return fault_.reason; }
    // The same with its kind.
    const ArchiveFault& Fault() const { return fault_; }

private:
    ArchiveFault Unpack(const std::string& archiveName, const std::string& destFolder, const std::string& password);
    ArchiveFault UnpackCabinet(const std::string& cabinet, const std::string& destFolder);
    ArchiveFault CheckUnpacked(const std::string& destFolder) const;

    archive::TCabDecompressor& decompressor_;
    UnpackRunHooks hooks_;
    ArchiveFault fault_;
};

}  // namespace restore
