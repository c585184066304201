#pragma once

// The state behind an FDI context: walks the file entries of a cabinet and
// of the cabinets that follow it in its set, asks the caller where each
// entry goes, and feeds it the entry's data from the folder decoder. A
// folder that runs on into the next cabinet is followed there. Entries are
// taken in the order of their data, so each folder is decoded once, from
// its start to its end, whatever order the cabinet lists them in.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cabinet/cabinet_directory.h"
#include "platform/cabinet/fdi.h"
#include "platform/cabinet/folder_decoder.h"
#include "platform/cabinet/read_outcome.h"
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
    struct OpenCabinet {
        std::intptr_t handle = -1;
        std::string folderPath;
        CabinetDirectory directory;
    };
    // A folder, named by the cabinet of the set where it begins and its
    // index there.
    struct FolderKey {
        std::size_t cabinet = 0;
        std::size_t index = 0;
        bool operator==(const FolderKey&) const = default;
    };

    bool Fail(const ReadOutcome& outcome);
    ReadOutcome OpenCabinetFile(const std::string& folderPath, const std::string& name);
    ReadOutcome OpenNextCabinet();
    ReadOutcome CopyCabinet(std::size_t ordinal);
    // endsFolder: the entry's data ends its folder, which is checked before
    // the entry is handed over as complete.
    ReadOutcome CopyEntry(std::size_t ordinal, std::size_t entry, bool endsFolder);
    ReadOutcome KeyOf(std::size_t cabinet, std::size_t index, FolderKey& key) const;
    ReadOutcome Extract(const CabinetDirectory::File& file, const FolderKey& key, std::intptr_t target);
    // Once the entry whose data ends a folder was extracted: the folder's
    // data ends exactly there. Data after it belongs to no entry (what a size that
    // lost a bit leaves); reading on costs nothing in a sound cabinet, whose
    // last block ends with that entry.
    ReadOutcome CheckFolderEnd(const FolderKey& key, std::uint64_t end);
    ReadOutcome StartFolder(const FolderKey& key);
    bool FolderGoesOn() const;
    ReadOutcome FollowFolder();
    void CloseAll();

    ReaderIo io_;
    PERF errors_;

    PFNFDINOTIFY notify_ = nullptr;
    void* userValue_ = nullptr;
    std::vector<std::unique_ptr<OpenCabinet>> set_;  // set_[0] is the cabinet asked for

    FolderDecoder decoder_;
    bool folderActive_ = false;
    FolderKey folder_;
    std::size_t decoderCabinet_ = 0;  // the cabinet the decoder reads now
    const unsigned char* block_ = nullptr;
    std::uint64_t blockStart_ = 0;  // uncompressed offset of block_ in its folder
    std::size_t blockSize_ = 0;
    std::uint64_t extractedUpTo_ = 0;  // end of the data handed out from the active folder
};

}  // namespace platform::cabinet
