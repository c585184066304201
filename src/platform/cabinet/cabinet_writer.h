#pragma once

// The state behind an FCI context: the cabinet being assembled (its folder
// and file entries in memory, its data blocks in a spill file), the folder
// being compressed, and the splitting into further cabinets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cabinet/fci.h"
#include "platform/cabinet/mszip_compressor_pool.h"

namespace platform::cabinet {

struct WriterCallbacks {
    PFNFCIFILEPLACED filePlaced;
    PFNFCIOPEN open;
    PFNFCIREAD read;
    PFNFCIWRITE write;
    PFNFCICLOSE close;
    PFNFCISEEK seek;
    PFNFCIDELETE remove;
    PFNFCIGETTEMPFILE temporaryFile;
};

class CabinetWriter {
public:
    CabinetWriter(PERF errors, const WriterCallbacks& callbacks, const CCAB& parameters, void* userValue);
    ~CabinetWriter();
    CabinetWriter(const CabinetWriter&) = delete;
    CabinetWriter& operator=(const CabinetWriter&) = delete;

    // Makes the spill file; false (with the error recorded) when it cannot.
    bool Start();

    bool AddFile(const char* sourceFile, const char* storedName, bool execute, PFNFCIGETNEXTCABINET getNext,
                 PFNFCISTATUS status, PFNFCIGETOPENINFO getOpenInfo, TCOMP compression);
    bool FlushFolder(PFNFCIGETNEXTCABINET getNext, PFNFCISTATUS status);
    bool FlushCabinet(bool getNextCabinet, PFNFCIGETNEXTCABINET getNext, PFNFCISTATUS status);
    int CabinetsWritten() const { return cabinetsWritten_; }

    // Marks the context failed after a call was cut short (an exception
    // from a callback, memory exhausted): later calls fail with this code.
    void Abandon(FCIERROR code) { FailBroken(code); }

private:
    struct FileEntry {
        std::uint32_t size = 0;
        std::uint32_t folderOffset = 0;
        std::uint64_t folderSerial = 0;
        std::uint16_t date = 0;
        std::uint16_t time = 0;
        std::uint16_t attributes = 0;
        bool continuedFromPrevious = false;
        bool continuedToNext = false;
        std::string name;
    };
    struct FolderEntry {
        std::uint64_t spillOffset = 0;
        std::uint32_t blockCount = 0;
        std::uint64_t serial = 0;
        TCOMP compression = tcompTYPE_NONE;
    };
    struct CabinetName {
        std::string path;
        std::string cabinet;
        std::string disk;
        int index = 0;
    };

    // Where the folder stood before a file's data went in, so that a file
    // whose source fails or changes while it is read can be taken out again.
    // The blocks handed on before the file may still be being compressed:
    // the spill and counts are those once the last of them is written out.
    struct FileStart {
        std::uint64_t handedOn = 0;  // bytes of the folder in blocks handed on before the file
        std::uint64_t spillSize = 0;
        std::uint32_t blockCount = 0;
        std::uint64_t folderEmitted = 0;
        std::uint64_t folderCompressed = 0;
        std::uint64_t folderBlocks = 0;
        std::uint64_t folderAdded = 0;
        std::size_t pendingSize = 0;  // bytes of the block being filled, before the file
        bool pendingSaved = false;    // those bytes are in pendingBeforeFile_, block_ went on
        bool folderNew = false;
        int cabinetsWritten = 0;
    };
    void MarkFileStart(bool folderNew);
    // The folder as it stands now, for the file being read.
    void RecordWrittenBlocks(FileStart& start) const;
    // Takes the last file out and puts the folder back as it stood at its
    // start; a read failure the caller may retry (the context stays sound),
    // unless a cabinet was completed meanwhile.
    bool TakeBackFile(int systemError);

    bool Fail(FCIERROR code, int systemError = 0);
    bool FailBroken(FCIERROR code, int systemError = 0);

    std::size_t FileLimit() const;
    // Ends the cabinet, linked on to the next, once it holds as many entries as it may.
    bool MakeRoomForEntry();
    // Whether a file of size bytes keeps its folder (the open one, or a new
    // one) within the count of data blocks readers accept.
    bool FolderTakes(std::uint64_t size, bool inOpenFolder) const;
    bool OpenFolder(TCOMP compression);
    bool CloseFolder();
    bool SubmitBlock();
    bool EmitBlock(const unsigned char* data, std::size_t size, std::size_t uncompressedSize);
    bool WriteDataRecord(const unsigned char* data, std::size_t size, std::size_t uncompressedSize);
    bool SplitCabinet();
    bool AskNextCabinet(std::uint32_t previousSize);
    std::uint64_t EstimatedSize() const;
    bool WriteCabinet(const CabinetName& name, const CabinetName* next);
    // Asks for the next cabinet, writes the current one (named current) linked
    // on to it and starts the next afresh, naming current as its predecessor.
    bool WriteLinkedToNext(const CabinetName& current);
    bool CopySpill(std::intptr_t cabinet);
    void ResetCabinet();
    std::uint32_t SizeLimit() const;
    CabinetName CurrentName() const;

    PERF errors_;
    WriterCallbacks callbacks_;
    CCAB parameters_;
    void* userValue_;

    // Callbacks of the call in progress, used when a block fills a cabinet.
    PFNFCIGETNEXTCABINET getNext_ = nullptr;
    PFNFCISTATUS status_ = nullptr;

    // A failure that leaves no sound cabinet to write: every later call fails.
    bool broken_ = false;
    FCIERROR brokenCode_ = FCIERR_NONE;

    std::string spillName_;
    std::intptr_t spill_ = -1;
    std::uint64_t spillSize_ = 0;

    std::vector<FolderEntry> folders_;
    std::vector<FileEntry> files_;
    std::uint64_t fileEntriesSize_ = 0;
    bool hasPrevious_ = false;
    CabinetName previous_;
    bool needsName_ = false;
    std::uint32_t lastCabinetSize_ = 0;
    int cabinetsWritten_ = 0;

    bool folderOpen_ = false;
    bool folderContinued_ = false;  // the open folder began in an earlier cabinet
    TCOMP folderCompression_ = tcompTYPE_NONE;
    std::uint64_t folderSerial_ = 0;
    std::uint64_t folderAdded_ = 0;       // uncompressed bytes given to the folder
    std::uint64_t folderEmitted_ = 0;     // uncompressed bytes written out as blocks
    std::uint64_t folderCompressed_ = 0;  // compressed bytes written out
    std::uint64_t folderBlocks_ = 0;      // data records written, in every cabinet of the folder
    std::vector<unsigned char> block_;
    std::size_t blockFill_ = 0;
    std::unique_ptr<MszipCompressorPool> pool_;

    // The file being read, while it is.
    std::optional<FileStart> fileStart_;
    std::vector<unsigned char> pendingBeforeFile_;
};

}  // namespace platform::cabinet
