#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "archive/cab_component.h"
#include "archive/cab_events.h"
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
};

using TFileList = std::vector<TFileInfo>;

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

    // What one cabinet entry may hold (the format's sizes are 32-bit); a
    // larger file is stored as consecutive pieces of this size, named as
    // archive/cab_pieces.h says.
    std::uint32_t MaxEntrySize = 0xFFFFFFFF;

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
    // Folder must end with a separator. False while Busy.
    bool AddFiles(const std::string& folder, const std::string& mask, bool recurse, bool execute);
    void Compress();
    const TFileList& Files() const { return fileList_; }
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
                    bool execute);
    void RemoveCabinetsOfThisRun();
    bool IsTemporary(const std::string& fileName) const;

    // The part of a source file the library is shown while a piece of it is added.
    struct SourceWindow {
        std::uint64_t Offset = 0;
        std::uint64_t Length = 0;
    };

    std::string cabFileName_;
    std::string baseName_;
    std::optional<SourceWindow> pieceWindow_;  // of the piece being added
    std::map<int, SourceWindow> windows_;      // of each open piece, by handle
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
