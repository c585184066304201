#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
    std::string WrittenPathOf(const std::string& fileName, int flags) const;

    std::string cabFileName_;
    std::string baseName_;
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
