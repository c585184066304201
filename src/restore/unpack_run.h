#pragma once

#include <functional>
#include <string>

#include "archive/backup_crypt.h"

namespace archive {
class TCabDecompressor;
}

namespace restore {

// How an unpack run ended.
enum class UnpackOutcome {
    Completed,  // every entry is in the staging folder
    Failed,     // an error stopped the run; its reason is in Error()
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

// The first step of a restore without a window, shared by the unpack window
// and the benchmarks: an encrypted archive (".pak" in any case) is decrypted
// into a plain cabinet in a private temporary folder, and the plain cabinet
// is unpacked whole into the staging folder.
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
    // with a backslash). Never throws: a failure is the outcome Failed, with its reason in
    // Error() ("encryption: wrong password or damaged header", the
    // decompressor's "... checksum mismatch").
    UnpackOutcome Execute(const std::string& archiveName, const std::string& destFolder, const std::string& password);

    const std::string& Error() const { return error_; }

private:
    void Unpack(const std::string& archiveName, const std::string& destFolder, const std::string& password);
    void UnpackCabinet(const std::string& cabinet, const std::string& destFolder);

    archive::TCabDecompressor& decompressor_;
    UnpackRunHooks hooks_;
    std::string error_;
};

}  // namespace restore
