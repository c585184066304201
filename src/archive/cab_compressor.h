#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "archive/cab_component.h"
#include "archive/cab_events.h"
#include "archive/cab_pieces.h"
#include "archive/cab_stream.h"
#include "archive/cab_temp_dir.h"
#include "archive/cab_thread.h"
#include "platform/cabinet/fci.h"

namespace archive {

enum TCompressionType { ctNone, ctMsZip, ctQuantum, ctLzx };

// A directory entry as the walk found it.
struct TSearchRec {
    std::uint64_t Size = 0;
    std::uint32_t Attr = 0;
    std::string Name;
    std::int64_t Time = 0;  // last write, seconds since 1970 UTC
};

struct TFileInfo {
    TSearchRec SearchRec;
    std::int32_t Execute = 0;
    std::string FullPath;
    std::string CabName;
    std::string Mask;
    // Where a file packed from its place is opened; empty to open FullPath.
    std::string HostPath;
};

using TFileList = std::vector<TFileInfo>;

// A queued file a run left out, and why.
struct TSkippedFile {
    std::string FullPath;
    std::string CabName;
    std::string Reason;
};

class TCabCompressor;

class TCompressionThread final : public TCabThread {
public:
    // Throws ECabError "Invalid parameter" without a compressor.
    explicit TCompressionThread(TCabCompressor* compressor);
    ~TCompressionThread() override;

protected:
    void Execute() override;

private:
    TCabCompressor* compressor_;
};

// Packs queued files into a cabinet on a worker thread and reports to its
// owner through notifications.
class TCabCompressor : public TCompressorBase {
    Q_OBJECT
public:
    explicit TCabCompressor(QObject* owner);
    ~TCabCompressor() override;

    // Hooks the owner and sets the compression defaults.
    void Loaded();

    // What one cabinet entry may hold; a larger file is stored as
    // consecutive pieces of this size, named as archive/cab_pieces.h says.
    std::uint32_t MaxEntrySize = kLargestEntry;

    // A source file that changes while it is read (its size, modification
    // or change time differ between its opening and its closing) is taken
    // out and read again, up to this many times in all.
    int ReadAttempts = 3;
    // When set, a source that cannot be opened or read, is gone, or keeps
    // changing is left out and named in SkippedFiles() instead of failing
    // the run.
    bool SkipUnreadableSources = false;
    // Called on the worker after each read from a source file, with its full
    // path: what a test changes a file through while it is read.
    std::function<void(const std::string& fullPath)> OnSourceRead;

    TCompressionType CompressionType = ctMsZip;
    int LzxLevel = 21;
    int QuantumLevel = 7;
    int QuantumMemory = 21;

    TOnBeginProcess OnBeginCompression;
    TOnEndProcess OnEndCompression;
    TOnPlaceFile OnPlaceFile;
    TOnGetTempfile OnGetTempFile;
    TOnClosefile OnCloseFile;
    TOnClosefile OnCloseSourceFile;
    TOnClosefile OnCloseCab;
    TOnDeleteFile OnDeleteFile;
    TOnGetNextCab OnGetNextCab;
    TOnAddingFile OnAddingFile;

    bool ClearFiles();
    void SetMaxCabSize(std::uint32_t value);
    const std::string& CabFileName() const { return cabFileName_; }
    // Throws ECabError "Not a valid filename"; ignored while Busy.
    void SetCabFileName(const std::string& name);
    const std::string& BaseName() const { return baseName_; }
    // Where each cabinet's file is written while the set is made, when not
    // under its own name; the cabinets name each other by their own names
    // all the same, so the set holds together once its files take them.
    std::function<std::string(const std::string& cabinetName)> WriteCabinetAs;
    // The set ID each cabinet of a set carries, so that a cabinet of another
    // set is told apart. Ignored while Busy.
    void SetSetId(std::uint16_t id);
    // Fewer file entries per cabinet and data blocks per folder than the
    // format's 65,535 (0 keeps it), so that tests reach the limits with
    // little data. Ignored while Busy.
    void SetEntryLimits(unsigned filesPerCabinet, unsigned blocksPerFolder);
    // Folder must end with a separator. False while Busy.
    bool AddFiles(const std::string& folder, const std::string& mask, bool recurse, bool execute);
    // The same, with files that stay in their place listed among the
    // folder's own as if they lay in it under their CabName (the order is
    // that of the names, whichever the source): each is opened by its
    // HostPath, named by its FullPath where the run names a file, and
    // packed with the SearchRec given.
    bool AddFiles(const std::string& folder, const std::string& mask, bool recurse, bool execute,
                  TFileList fromPlace);
    void Compress();
    const TFileList& Files() const { return fileList_; }
    // The files the last run left out (SkipUnreadableSources), in list order.
    const std::vector<TSkippedFile>& SkippedFiles() const { return skipped_; }
    // Queues a file to pack after every other (several in the order queued),
    // in a folder of their own, under cabName; it need not exist yet:
    // OnBeforeLastFile, called on the worker once the rest is packed, may
    // write it, and a file not there then is left out.
    void AddLastFile(const std::string& fullPath, const std::string& cabName);
    std::function<void()> OnBeforeLastFile;
    const platform::cabinet::CCAB& CabParameters() const { return cabParameters_; }
    std::string TempPrefix() const;

    // A run fails (Failed, LastError) on a file that could not be read or
    // added, a cabinet that could not be written, data the format cannot
    // hold; a failed run leaves no cabinet behind.
    // The last run needed more than one cabinet file.
    bool SpilledIntoNextCabinet() const { return spilled_; }

protected:
    void HandleNotification(int number, const TPostInfo& info) override;

private:
    friend class TCompressionThread;
    friend struct CompressorCallbacks;

    void SetUpInitialState();
    void ResetAfterAbort();
    void RunCompression();
    void PackFiles();
    platform::cabinet::TCOMP CompressionWord() const;
    void ScanFolder(std::size_t baseLength, const std::string& folder, const std::string& mask, bool recurse,
                    bool execute, TFileList* fromPlace);
    void RemoveCabinetsOfThisRun();
    bool IsTemporary(const std::string& fileName) const;
    std::string WrittenPathOf(const std::string& fileName, int flags) const;

    // The part of a source file the library is shown while a piece of it is added.
    struct SourceWindow {
        std::uint64_t Offset = 0;
        std::uint64_t Length = 0;
    };

    std::string cabFileName_;
    std::string baseName_;
    std::optional<SourceWindow> pieceWindow_;  // of the piece being added
    std::map<int, SourceWindow> windows_;      // of each open piece, by handle
    struct SourceState {
        std::int64_t Size = 0;
        std::int64_t Modified = 0;  // nanoseconds
        std::int64_t Changed = 0;   // nanoseconds
        bool operator==(const SourceState&) const = default;
    };
    // What each open source must still look like when it is closed, by handle.
    std::map<int, SourceState> sources_;
    std::uint64_t piecedSize_ = 0;  // of the file whose pieces are being added, as they are cut
    // That file as its first piece found it, at the size its pieces are cut
    // for: what each of its pieces must find, so that none is of another version.
    std::optional<SourceState> firstPiece_;
    std::int64_t changedSize_ = 0;  // of the source last found changed, at its close
    // Why the source being added could not be packed; empty when it could.
    std::string sourceFault_;
    std::string sourceFailure_;  // the open's own words, for a run that fails on it
    TCabFailureKind sourceFailureKind_ = TCabFailureKind::Other;
    bool sourceChanged_ = false;
    const TFileInfo* currentInfo_ = nullptr;  // of the file being added
    std::vector<TSkippedFile> skipped_;
    std::vector<std::pair<std::string, std::string>> lastFiles_;  // full path, cabinet name

    // The files queued by AddLastFile, after OnBeforeLastFile; false when the run must end.
    bool PackLastFiles(platform::cabinet::TCOMP compression);
    // Adds one file, as consecutive pieces of pieceSize when it is larger,
    // reading it again from its start while it changes; false when the run
    // must end.
    bool AddOneFile(const TFileInfo& info, const std::string& cabName, platform::cabinet::TCOMP compression,
                    std::uint64_t pieceSize, bool mayLeaveOut);
    platform::cabinet::CCAB cabParameters_;
    platform::cabinet::ERF errorRecord_;
    platform::cabinet::HFCI context_ = nullptr;
    TFileList fileList_;
    std::atomic<bool> spilled_{false};
    mutable std::mutex tempPrefixMutex_;
    std::string tempPrefix_;
    std::unique_ptr<TCabStream> stream_;
    std::vector<std::string> cabinetsCreated_;
    std::unique_ptr<TCabTempFolder> tempFolder_;  // during a run, once the library asks for a temporary file
};

}  // namespace archive
