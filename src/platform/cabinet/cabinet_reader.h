#pragma once

// The state behind an FDI context: walks a cabinet's file entries, asks the
// caller where each goes, and feeds it the entry's data from the folder
// decoder, following a folder into further cabinets.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/cabinet/cabinet_directory.h"
#include "platform/cabinet/fdi.h"
#include "platform/cabinet/folder_decoder.h"
#include "platform/cabinet/reader_io.h"

namespace platform::cabinet {

class CabinetReader {
public:
    CabinetReader(const ReaderIo& io, PERF errors);
    CabinetReader(const CabinetReader&) = delete;
    CabinetReader& operator=(const CabinetReader&) = delete;

    bool IsCabinet(std::intptr_t handle, FDICABINETINFO* info);
    bool Copy(const char* cabinetName, const char* cabinetPath, PFNFDINOTIFY notify, void* userValue);

    // Forgets the run cut short by an exception from a callback.
    void Abandon();

private:
    bool Fail(FDIERROR code);
    FDIERROR Extract(const CabinetDirectory::File& file, std::size_t folderIndex, std::intptr_t target);
    FDIERROR StartFolder(std::size_t folderIndex);
    FDIERROR ContinueInNextCabinet();
    void CloseHandles();

    ReaderIo io_;
    PERF errors_;

    PFNFDINOTIFY notify_ = nullptr;
    void* userValue_ = nullptr;
    std::string cabinetPath_;
    std::intptr_t cabinet_ = -1;
    CabinetDirectory directory_;

    // The folder the decoder is in: its index in the first cabinet, the
    // cabinet it has reached and the uncompressed offset of the block held.
    FolderDecoder decoder_;
    bool folderActive_ = false;
    std::size_t folderIndex_ = 0;
    std::intptr_t continuation_ = -1;
    std::unique_ptr<CabinetDirectory> continuationDirectory_;
    std::string continuationPath_;
    const unsigned char* block_ = nullptr;
    std::uint64_t blockStart_ = 0;
    std::size_t blockSize_ = 0;
};

}  // namespace platform::cabinet
