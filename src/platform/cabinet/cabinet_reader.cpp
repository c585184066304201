#include "platform/cabinet/cabinet_reader.h"

#include <algorithm>

#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet {

namespace fmt = cabinet_format;

namespace {

bool BegunInPreviousCabinet(std::uint16_t folderIndex)
{
    return folderIndex == fmt::kContinuedFromPrevious || folderIndex == fmt::kContinuedPreviousAndNext;
}

}  // namespace

CabinetReader::CabinetReader(const ReaderIo& io, PERF errors) : io_(io), errors_(errors) {}

bool CabinetReader::Fail(FDIERROR code)
{
    RecordError(errors_, code);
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

void CabinetReader::CloseAll()
{
    folderActive_ = false;
    while (!set_.empty()) {
        std::intptr_t handle = set_.back()->handle;
        set_.pop_back();
        io_.close(handle);
    }
}

void CabinetReader::Abandon()
{
    try {
        CloseAll();
    } catch (...) {
        // The run is already failing with the caller's own exception.
    }
    set_.clear();
    folderActive_ = false;
}

FDIERROR CabinetReader::OpenCabinetFile(const std::string& folderPath, const std::string& name)
{
    std::string path = folderPath + name;
    auto cabinet = std::make_unique<OpenCabinet>();
    cabinet->folderPath = folderPath;
    cabinet->handle = io_.open(path.data(), _O_RDONLY | _O_BINARY, 0);
    if (cabinet->handle == -1)
        return FDIERROR_CABINET_NOT_FOUND;
    FDIERROR error = ReadCabinetDirectory(io_, cabinet->handle, false, cabinet->directory);
    if (error == FDIERROR_NONE && !set_.empty()) {
        const CabinetDirectory& previous = set_.back()->directory;
        if (cabinet->directory.setId != previous.setId ||
            cabinet->directory.cabinetIndex != previous.cabinetIndex + 1)
            error = FDIERROR_WRONG_CABINET;
    }
    if (error != FDIERROR_NONE) {
        io_.close(cabinet->handle);
        return error;
    }
    set_.push_back(std::move(cabinet));

    const CabinetDirectory& directory = set_.back()->directory;
    std::string next = directory.nextCabinet;
    std::string disk = directory.nextDisk;
    std::string folder = folderPath;
    FDINOTIFICATION info;
    info.psz1 = next.data();
    info.psz2 = disk.data();
    info.psz3 = folder.data();
    info.pv = userValue_;
    info.setID = directory.setId;
    info.iCabinet = directory.cabinetIndex;
    return notify_(fdintCABINET_INFO, &info) == -1 ? FDIERROR_USER_ABORT : FDIERROR_NONE;
}

FDIERROR CabinetReader::OpenNextCabinet()
{
    const OpenCabinet& current = *set_.back();
    char next[CB_MAX_CABINET_NAME] = {};
    char disk[CB_MAX_DISK_NAME] = {};
    char path[CB_MAX_CAB_PATH] = {};
    current.directory.nextCabinet.copy(next, sizeof next - 1);
    current.directory.nextDisk.copy(disk, sizeof disk - 1);
    current.folderPath.copy(path, sizeof path - 1);
    FDINOTIFICATION request;
    request.psz1 = next;
    request.psz2 = disk;
    request.psz3 = path;  // the caller may point elsewhere
    request.pv = userValue_;
    request.setID = current.directory.setId;
    request.iCabinet = static_cast<std::uint16_t>(current.directory.cabinetIndex + 1);
    if (notify_(fdintNEXT_CABINET, &request) == -1)
        return FDIERROR_USER_ABORT;
    next[sizeof next - 1] = '\0';
    path[sizeof path - 1] = '\0';
    return OpenCabinetFile(path, next);
}

bool CabinetReader::Copy(const char* cabinetName, const char* cabinetPath, PFNFDINOTIFY notify, void* userValue)
{
    if (!cabinetName || !notify)
        return Fail(FDIERROR_CABINET_NOT_FOUND);
    notify_ = notify;
    userValue_ = userValue;
    CloseAll();

    FDIERROR error = OpenCabinetFile(cabinetPath ? cabinetPath : "", cabinetName);
    for (std::size_t ordinal = 0; error == FDIERROR_NONE; ++ordinal) {
        error = CopyCabinet(ordinal);
        if (error != FDIERROR_NONE || !set_[ordinal]->directory.HasNext())
            break;
        if (ordinal + 1 == set_.size())
            error = OpenNextCabinet();
    }
    CloseAll();
    return error == FDIERROR_NONE ? true : Fail(error);
}

FDIERROR CabinetReader::KeyOf(std::size_t cabinet, std::size_t index, FolderKey& key) const
{
    // The first folder of a cabinet that has a predecessor goes on from
    // that cabinet's last folder.
    while (index == 0 && cabinet > 0 && set_[cabinet]->directory.HasPrevious()) {
        --cabinet;
        if (set_[cabinet]->directory.folderCount == 0)
            return FDIERROR_CORRUPT_CABINET;
        index = set_[cabinet]->directory.folderCount - 1u;
    }
    key = {cabinet, index};
    return FDIERROR_NONE;
}

FDIERROR CabinetReader::CopyCabinet(std::size_t ordinal)
{
    for (std::size_t i = 0; i < set_[ordinal]->directory.files.size(); ++i) {
        const CabinetDirectory& directory = set_[ordinal]->directory;
        const CabinetDirectory::File& file = directory.files[i];
        std::string name = file.name;
        FDINOTIFICATION entry;
        entry.psz1 = name.data();
        entry.pv = userValue_;
        entry.setID = directory.setId;
        entry.iCabinet = directory.cabinetIndex;
        entry.iFolder = file.folderIndex;

        std::size_t index =
            file.folderIndex == fmt::kContinuedToNext ? directory.folderCount - 1u : file.folderIndex;
        bool begunEarlier = BegunInPreviousCabinet(file.folderIndex) ||
                            (index == 0 && directory.HasPrevious());
        if (begunEarlier && ordinal > 0 && BegunInPreviousCabinet(file.folderIndex))
            continue;  // delivered while its folder was followed out of the previous cabinet
        if (begunEarlier && ordinal == 0) {
            // Its data begins in a cabinet before the one asked for.
            std::string previous = directory.previousCabinet;
            std::string previousDisk = directory.previousDisk;
            entry.psz2 = previous.data();
            entry.psz3 = previousDisk.data();
            if (notify_(fdintPARTIAL_FILE, &entry) == -1)
                return FDIERROR_USER_ABORT;
            continue;
        }

        FolderKey key;
        FDIERROR error = KeyOf(ordinal, index, key);
        if (error != FDIERROR_NONE)
            return error;
        entry.cb = static_cast<long>(file.size);
        entry.date = file.date;
        entry.time = file.time;
        entry.attribs = file.attributes;
        std::intptr_t target = notify_(fdintCOPY_FILE, &entry);
        if (target == -1)
            return FDIERROR_USER_ABORT;
        if (target == 0)
            continue;
        error = Extract(file, key, target);
        if (error != FDIERROR_NONE) {
            io_.close(target);
            return error;
        }
        FDINOTIFICATION closing = entry;
        closing.hf = target;
        closing.cb = (file.attributes & _A_EXEC) ? 1 : 0;
        std::intptr_t closed = notify_(fdintCLOSE_FILE_INFO, &closing);
        if (closed == -1)
            return FDIERROR_USER_ABORT;
        if (closed == 0)
            return FDIERROR_TARGET_FILE;
    }
    return FDIERROR_NONE;
}

FDIERROR CabinetReader::StartFolder(const FolderKey& key)
{
    const OpenCabinet& cabinet = *set_[key.cabinet];
    const CabinetDirectory::Folder& folder = cabinet.directory.folders[key.index];
    FolderDecoder::Span span{cabinet.handle, folder.dataOffset, folder.blockCount, cabinet.directory.dataReserve,
                             cabinet.directory.cabinetSize};
    folderActive_ = false;
    FDIERROR error = decoder_.Start(io_, span, folder.compression);
    if (error != FDIERROR_NONE)
        return error;
    folderActive_ = true;
    folder_ = key;
    decoderCabinet_ = key.cabinet;
    block_ = nullptr;
    blockStart_ = 0;
    blockSize_ = 0;
    return FDIERROR_NONE;
}

FDIERROR CabinetReader::FollowFolder()
{
    const CabinetDirectory& current = set_[decoderCabinet_]->directory;
    std::size_t indexHere = decoderCabinet_ == folder_.cabinet ? folder_.index : 0;
    if (!current.HasNext() || indexHere + 1 != current.folderCount)
        return FDIERROR_CORRUPT_CABINET;
    if (decoderCabinet_ + 1 == set_.size()) {
        FDIERROR error = OpenNextCabinet();
        if (error != FDIERROR_NONE)
            return error;
    }
    const OpenCabinet& next = *set_[decoderCabinet_ + 1];
    TCOMP method = set_[folder_.cabinet]->directory.folders[folder_.index].compression & tcompMASK_TYPE;
    if (!next.directory.HasPrevious() || next.directory.folderCount == 0 ||
        (next.directory.folders[0].compression & tcompMASK_TYPE) != method)
        return FDIERROR_WRONG_CABINET;
    ++decoderCabinet_;
    const CabinetDirectory::Folder& folder = next.directory.folders[0];
    FolderDecoder::Span span{next.handle, folder.dataOffset, folder.blockCount, next.directory.dataReserve,
                             next.directory.cabinetSize};
    return decoder_.Continue(io_, span);
}

FDIERROR CabinetReader::Extract(const CabinetDirectory::File& file, const FolderKey& key, std::intptr_t target)
{
    if (!folderActive_ || !(folder_ == key) || file.folderOffset < blockStart_) {
        FDIERROR error = StartFolder(key);
        if (error != FDIERROR_NONE)
            return error;
    }
    std::uint64_t position = file.folderOffset;
    std::uint64_t end = position + file.size;
    while (position < end) {
        std::uint64_t blockEnd = blockStart_ + blockSize_;
        if (position >= blockEnd) {
            FDIERROR error = decoder_.Exhausted() ? FollowFolder() : FDIERROR_NONE;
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
