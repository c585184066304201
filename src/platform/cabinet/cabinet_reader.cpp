#include "platform/cabinet/cabinet_reader.h"

#include <algorithm>

#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet {

namespace fmt = cabinet_format;

CabinetReader::CabinetReader(const ReaderIo& io, PERF errors) : io_(io), errors_(errors) {}

bool CabinetReader::Fail(FDIERROR code)
{
    if (errors_) {
        errors_->erfOper = code;
        errors_->erfType = 0;
        errors_->fError = true;
    }
    return false;
}

bool CabinetReader::IsCabinet(std::intptr_t handle, FDICABINETINFO* info)
{
    CabinetDirectory directory;
    FDIERROR error = ReadCabinetDirectory(io_, handle, true, directory);
    if (error != FDIERROR_NONE)
        return Fail(error);
    if (info) {
        info->cbCabinet = static_cast<long>(directory.cabinetSize);
        info->cFolders = directory.folderCount;
        info->cFiles = directory.fileCount;
        info->setID = directory.setId;
        info->iCabinet = directory.cabinetIndex;
        info->fReserve = directory.HasReserve();
        info->hasprev = directory.HasPrevious();
        info->hasnext = directory.HasNext();
    }
    return true;
}

void CabinetReader::CloseHandles()
{
    if (continuation_ != -1)
        io_.close(continuation_);
    continuation_ = -1;
    continuationDirectory_.reset();
    if (cabinet_ != -1)
        io_.close(cabinet_);
    cabinet_ = -1;
    folderActive_ = false;
}

void CabinetReader::Abandon()
{
    try {
        CloseHandles();
    } catch (...) {
        // The run is already failing with the caller's own exception.
    }
    cabinet_ = continuation_ = -1;
    continuationDirectory_.reset();
    folderActive_ = false;
}

bool CabinetReader::Copy(const char* cabinetName, const char* cabinetPath, PFNFDINOTIFY notify, void* userValue)
{
    if (!cabinetName || !notify)
        return Fail(FDIERROR_CABINET_NOT_FOUND);
    notify_ = notify;
    userValue_ = userValue;
    cabinetPath_ = cabinetPath ? cabinetPath : "";
    std::string path = cabinetPath_ + cabinetName;
    cabinet_ = io_.open(path.data(), _O_RDONLY | _O_BINARY, 0);
    if (cabinet_ == -1)
        return Fail(FDIERROR_CABINET_NOT_FOUND);

    FDIERROR error = ReadCabinetDirectory(io_, cabinet_, false, directory_);
    if (error == FDIERROR_NONE) {
        FDINOTIFICATION info;
        std::string next = directory_.nextCabinet;
        std::string disk = directory_.nextDisk;
        std::string folder = cabinetPath_;
        info.psz1 = next.data();
        info.psz2 = disk.data();
        info.psz3 = folder.data();
        info.pv = userValue_;
        info.setID = directory_.setId;
        info.iCabinet = directory_.cabinetIndex;
        if (notify_(fdintCABINET_INFO, &info) == -1)
            error = FDIERROR_USER_ABORT;
    }

    for (std::size_t i = 0; error == FDIERROR_NONE && i < directory_.files.size(); ++i) {
        const CabinetDirectory::File& file = directory_.files[i];
        std::string name = file.name;
        FDINOTIFICATION entry;
        entry.psz1 = name.data();
        entry.pv = userValue_;
        entry.setID = directory_.setId;
        entry.iCabinet = directory_.cabinetIndex;
        entry.iFolder = file.folderIndex;
        if (file.folderIndex == fmt::kContinuedFromPrevious || file.folderIndex == fmt::kContinuedPreviousAndNext) {
            std::string previous = directory_.previousCabinet;
            std::string previousDisk = directory_.previousDisk;
            entry.psz2 = previous.data();
            entry.psz3 = previousDisk.data();
            if (notify_(fdintPARTIAL_FILE, &entry) == -1)
                error = FDIERROR_USER_ABORT;
            continue;
        }
        std::size_t folderIndex =
            file.folderIndex == fmt::kContinuedToNext ? directory_.folderCount - 1u : file.folderIndex;
        entry.cb = static_cast<long>(file.size);
        entry.date = file.date;
        entry.time = file.time;
        entry.attribs = file.attributes;
        std::intptr_t target = notify_(fdintCOPY_FILE, &entry);
        if (target == -1) {
            error = FDIERROR_USER_ABORT;
            break;
        }
        if (target == 0)
            continue;
        error = Extract(file, folderIndex, target);
        if (error != FDIERROR_NONE) {
            io_.close(target);
            break;
        }
        FDINOTIFICATION closing = entry;
        closing.hf = target;
        closing.cb = (file.attributes & _A_EXEC) ? 1 : 0;
        std::intptr_t closed = notify_(fdintCLOSE_FILE_INFO, &closing);
        if (closed == -1)
            error = FDIERROR_USER_ABORT;
        else if (closed == 0)
            error = FDIERROR_TARGET_FILE;
    }
    CloseHandles();
    return error == FDIERROR_NONE ? true : Fail(error);
}

FDIERROR CabinetReader::StartFolder(std::size_t folderIndex)
{
    if (continuation_ != -1)
        io_.close(continuation_);
    continuation_ = -1;
    continuationDirectory_.reset();
    const CabinetDirectory::Folder& folder = directory_.folders[folderIndex];
    FolderDecoder::Span span{cabinet_, folder.dataOffset, folder.blockCount, directory_.dataReserve,
                             directory_.cabinetSize};
    folderActive_ = false;
    FDIERROR error = decoder_.Start(io_, span, folder.compression);
    if (error != FDIERROR_NONE)
        return error;
    folderActive_ = true;
    folderIndex_ = folderIndex;
    block_ = nullptr;
    blockStart_ = 0;
    blockSize_ = 0;
    return FDIERROR_NONE;
}

FDIERROR CabinetReader::ContinueInNextCabinet()
{
    const CabinetDirectory& current = continuationDirectory_ ? *continuationDirectory_ : directory_;
    std::size_t currentFolder = continuationDirectory_ ? 0 : folderIndex_;
    if (!current.HasNext() || currentFolder + 1 != current.folderCount)
        return FDIERROR_CORRUPT_CABINET;

    char next[CB_MAX_CABINET_NAME] = {};
    char disk[CB_MAX_DISK_NAME] = {};
    char path[CB_MAX_CAB_PATH] = {};
    current.nextCabinet.copy(next, sizeof next - 1);
    current.nextDisk.copy(disk, sizeof disk - 1);
    (continuationDirectory_ ? continuationPath_ : cabinetPath_).copy(path, sizeof path - 1);
    FDINOTIFICATION request;
    request.psz1 = next;
    request.psz2 = disk;
    request.psz3 = path;
    request.pv = userValue_;
    request.setID = current.setId;
    request.iCabinet = static_cast<std::uint16_t>(current.cabinetIndex + 1);
    if (notify_(fdintNEXT_CABINET, &request) == -1)
        return FDIERROR_USER_ABORT;
    next[sizeof next - 1] = '\0';
    path[sizeof path - 1] = '\0';

    std::string nextPath = std::string(path) + next;
    std::intptr_t handle = io_.open(nextPath.data(), _O_RDONLY | _O_BINARY, 0);
    if (handle == -1)
        return FDIERROR_CABINET_NOT_FOUND;
    auto directory = std::make_unique<CabinetDirectory>();
    FDIERROR error = ReadCabinetDirectory(io_, handle, false, *directory);
    TCOMP method = directory_.folders[folderIndex_].compression & tcompMASK_TYPE;
    if (error == FDIERROR_NONE &&
        (!directory->HasPrevious() || directory->setId != current.setId ||
         directory->cabinetIndex != current.cabinetIndex + 1 || directory->folderCount == 0 ||
         (directory->folders[0].compression & tcompMASK_TYPE) != method))
        error = FDIERROR_WRONG_CABINET;
    if (error != FDIERROR_NONE) {
        io_.close(handle);
        return error;
    }
    if (continuation_ != -1)
        io_.close(continuation_);
    continuation_ = handle;
    continuationDirectory_ = std::move(directory);
    continuationPath_ = path;
    const CabinetDirectory::Folder& folder = continuationDirectory_->folders[0];
    FolderDecoder::Span span{handle, folder.dataOffset, folder.blockCount, continuationDirectory_->dataReserve,
                             continuationDirectory_->cabinetSize};
    return decoder_.Continue(io_, span);
}

FDIERROR CabinetReader::Extract(const CabinetDirectory::File& file, std::size_t folderIndex, std::intptr_t target)
{
    if (!folderActive_ || folderIndex_ != folderIndex || file.folderOffset < blockStart_) {
        FDIERROR error = StartFolder(folderIndex);
        if (error != FDIERROR_NONE)
            return error;
    }
    std::uint64_t position = file.folderOffset;
    std::uint64_t end = position + file.size;
    while (position < end) {
        std::uint64_t blockEnd = blockStart_ + blockSize_;
        if (position >= blockEnd) {
            FDIERROR error = decoder_.Exhausted() ? ContinueInNextCabinet() : FDIERROR_NONE;
            if (error == FDIERROR_NONE && !decoder_.Exhausted()) {
                blockStart_ = blockEnd;
                blockSize_ = 0;
                error = decoder_.NextBlock(io_, block_, blockSize_);
            }
            if (error != FDIERROR_NONE) {
                folderActive_ = false;
                return error;
            }
            continue;
        }
        auto take = static_cast<unsigned>(std::min(end, blockEnd) - position);
        auto* from = const_cast<unsigned char*>(block_ + (position - blockStart_));
        if (io_.write(target, from, take) != take)
            return FDIERROR_TARGET_FILE;
        position += take;
    }
    return FDIERROR_NONE;
}

}  // namespace platform::cabinet
