#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/cab_component.h"
#include "archive/cab_events.h"
#include "archive/cab_extraction_places.h"
#include "archive/cab_stream.h"
#include "archive/cab_thread.h"
#include "platform/cabinet/fdi.h"

namespace archive {

class TCabDecompressor;

// One entry of the cabinet, as its header lists it.
class TFileData {
public:
    // Throws ECabError "Invalid Parameter" without a decompressor.
    explicit TFileData(TCabDecompressor* owner);

    std::string FileName;
    TCabDecompressor* const Owner;
    std::uint16_t Date = 0;
    std::uint16_t Time = 0;
    std::uint32_t Size = 0;

    bool Selected() const { return selected_; }
    // Keeps the owner's TotalBytes the sum of the selected entries.
    void SetSelected(bool value);

private:
    bool selected_ = false;
};

class TDecompressionThread final : public TCabThread {
public:
    // Throws ECabError "Invalid parameter" without a decompressor.
    explicit TDecompressionThread(TCabDecompressor* decompressor);
    ~TDecompressionThread() override;

protected:
    void Execute() override;

private:
    TCabDecompressor* decompressor_;
};

// Lists a cabinet's entries and extracts the selected ones into TargetDir on
// a worker thread, reporting to its owner through notifications.
class TCabDecompressor : public TCompressorBase {
    Q_OBJECT
public:
    explicit TCabDecompressor(QObject* owner);
    ~TCabDecompressor() override;

    // Hooks the owner.
    void Loaded();

    TOnBeginProcess OnBeginDecompression;
    TOnEndProcess OnEndDecompression;
    TBeforeCopyFile BeforeCopyFile;
    TAfterCopyFile AfterCopyFile;
    TOnSetNextCab OnSetCabinetName;
    TOnClosefile OnCloseFile;

    // Lists the cabinet through the library's own reader of cabinet
    // headers, so damage is found here rather than halfway through Extract.
    // Throws ECabError "Cab File not found", or "Not a Valid Cab Archive"
    // with the check that failed as its detail.
    void SetCabFileName(const std::string& name);
    std::string CabFileName() const { return cabFolder_ + cabName_; }
    // Throws ECabError "Invalid path specification."; must end with a separator.
    void SetTargetDir(const std::string& folder);
    const std::string& TargetDir() const { return targetDir_; }

    int FileCount() const { return static_cast<int>(entries_.size()); }
    // Throws ECabError "Range Out of Bounds".
    TFileData& Files(int index) const;

    void Extract();

    // A run fails (Failed, LastError) on a damaged or cut cabinet, a
    // checksum that does not match, a target that could not be written, an
    // entry whose name would leave TargetDir (skipped). Each entry is
    // written to a new file beside its target and takes the target's place
    // only once complete: a failure or an abort leaves an existing target as
    // it was.

protected:
    void HandleNotification(int number, const TPostInfo& info) override;

private:
    friend class TFileData;
    friend class TDecompressionThread;
    friend struct DecompressorCallbacks;

    void ReadFileList(const std::string& fileName);
    void RunExtraction();
    void ExtractCabinet();

    std::string cabName_;
    std::string cabFolder_;
    std::string targetDir_;
    std::optional<ExtractionPlaces> places_;  // for the run under way
    std::vector<std::unique_ptr<TFileData>> entries_;
    // The entries by name, so that a set of many entries is matched at once.
    std::unordered_map<std::string, std::vector<const TFileData*>> entriesByName_;
    platform::cabinet::HFDI context_ = nullptr;
    platform::cabinet::ERF errorRecord_;
    platform::cabinet::FDICABINETINFO cabinetInfo_;
    std::unique_ptr<TCabStream> stream_;
};

}  // namespace archive
