/*
 * Reads a cabinet set for the FDI calls. Copy opens the first cabinet and CopyCabinet sorts its
 * entries by data position; CopyEntry asks the callback for a target for an entry and Extract
 * fills it from the folder decoder's blocks. When a folder runs past its cabinet, FollowFolder
 * moves the decoder on, opening the next cabinet if set_ does not hold it yet. The current block
 * (block_, blockStart_, blockSize_) outlives an Extract call, so the next entry can start in the
 * middle of it. Failures travel up as ReadOutcome, and IsCabinet and Copy turn them into the
 * caller's error record.
 */
#include "platform/cabinet/cabinet_reader.h"

#include <algorithm>
#include <numeric>

#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet {

namespace fmt = cabinet_format;

namespace {

// Names an entry in a refusal: file entry 14 "0_0.dbx".
std::string EntryWords(const CabinetDirectory& directory, std::size_t entry) {
    return Words("file entry ", entry, " \"", directory.files[entry].name, "\"");
}

}  // namespace

CabinetReader::CabinetReader(const ReaderIo& io, PERF errors) : io_(io), errors_(errors) {}

bool CabinetReader::Fail(const ReadOutcome& outcome) {
    RecordError(errors_, outcome.Code(), 0, outcome.Detail());
    return false;
}

// The handle is the caller's: this method neither opens nor closes it, and set_ is not touched. On
// failure info keeps what it held before; a null info asks only whether the directory can be read.
bool CabinetReader::IsCabinet(std::intptr_t handle, FDICABINETINFO* info) {
    CabinetDirectory directory;
    ReadOutcome outcome = ReadCabinetDirectory(io_, handle, true, directory);
    if (outcome.Failed())
        return Fail(outcome);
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

void CabinetReader::CloseAll() {
    // The decoder reads through one of the handles about to be closed, so its folder may not be
    // resumed after this.
    folderActive_ = false;
    while (!set_.empty()) {
        std::intptr_t handle = set_.back()->handle;
        // The record leaves set_ before its handle is closed. If the close callback throws, a
        // second CloseAll does not find the same handle and close it twice.
        set_.pop_back();
        io_.close(handle);
    }
}

// CloseAll runs the caller's close callback, which may throw again while the first exception is
// being dealt with. That second exception is swallowed, and set_ ends up empty either way.
void CabinetReader::Abandon() {
    try {
        CloseAll();
    } catch (...) {
        // The run is already failing with the caller's own exception.
    }
    set_.clear();
    folderActive_ = false;
}

// Opens one cabinet, reads its directory, appends it to set_ and announces it to the caller. Until
// the append the handle belongs to this method, which closes it on failure; after it, Copy's
// CloseAll does, also when the caller stops at the notification.
ReadOutcome CabinetReader::OpenCabinetFile(const std::string& folderPath, const std::string& name) {
    // Names in messages say which cabinet of a set failed.
    const std::string which = set_.empty() ? "" : Words("next cabinet \"", name, "\": ");
    // Plain joining: folderPath has to bring its own trailing separator.
    std::string path = folderPath + name;
    auto cabinet = std::make_unique<OpenCabinet>();
    cabinet->folderPath = folderPath;
    cabinet->handle = io_.open(path.data(), CRT_O_RDONLY | CRT_O_BINARY, 0);
    if (cabinet->handle == -1)
        return ReadOutcome(FDIERROR_CABINET_NOT_FOUND, Words("cabinet \"", path, "\" cannot be opened"));
    ReadOutcome outcome = ReadCabinetDirectory(io_, cabinet->handle, false, cabinet->directory).In(which);
    // The first cabinet has no predecessor to be matched against.
    if (!outcome.Failed() && !set_.empty())
        outcome = CheckNextInSet(set_.back()->directory, cabinet->directory);
    if (outcome.Failed()) {
        io_.close(cabinet->handle);
        return outcome;
    }
    set_.push_back(std::move(cabinet));

    const CabinetDirectory& directory = set_.back()->directory;
    // The notification takes pointers to writable text. Copies keep a callback that writes through
    // them from changing the directory, whose names OpenNextCabinet reads later.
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
    if (notify_(fdintCABINET_INFO, &info) == -1)
        return ReadOutcome(FDIERROR_USER_ABORT, "stopped by the caller at the cabinet's information");
    return ReadOutcome::Done();
}

// Asks the caller for the cabinet after the last one in set_, which must not be empty. The
// callback may replace the name and path in the buffers, and what they hold afterwards is what
// gets opened.
ReadOutcome CabinetReader::OpenNextCabinet() {
    const OpenCabinet& current = *set_.back();
    char next[CB_MAX_CABINET_NAME] = {};
    char disk[CB_MAX_DISK_NAME] = {};
    char path[CB_MAX_CAB_PATH] = {};
    // string::copy adds no terminator. The zeroed buffer and the size less one provide it, cutting
    // longer text to 255 characters.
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
        return ReadOutcome(FDIERROR_USER_ABORT, "stopped by the caller before the next cabinet");
    // The callback may have filled a buffer to its last byte, so the end is set again before the
    // text is read as a string.
    next[sizeof next - 1] = '\0';
    path[sizeof path - 1] = '\0';
    return OpenCabinetFile(path, next);
}

// Goes through set_ by ordinal until a cabinet names no successor or something fails. The
// callbacks are stored first because opening the first cabinet already notifies the caller.
bool CabinetReader::Copy(const char* cabinetName, const char* cabinetPath, PFNFDINOTIFY notify, void* userValue) {
    if (!cabinetName || !notify)
        return Fail(ReadOutcome(FDIERROR_CABINET_NOT_FOUND, "no cabinet name or notification callback"));
    notify_ = notify;
    userValue_ = userValue;
    CloseAll();

    ReadOutcome outcome = OpenCabinetFile(cabinetPath ? cabinetPath : "", cabinetName);
    for (std::size_t ordinal = 0; !outcome.Failed(); ++ordinal) {
        outcome = CopyCabinet(ordinal);
        if (outcome.Failed() || !set_[ordinal]->directory.HasNext())
            break;
        // Following a folder may have opened the next cabinet already. If cabinet 0's last folder
        // ran into cabinet 1, set_ holds two here and 0 + 1 differs from 2, so nothing is opened
        // again.
        if (ordinal + 1 == set_.size())
            outcome = OpenNextCabinet();
    }
    CloseAll();
    return outcome.Failed() ? Fail(outcome) : true;
}

// Finds where a folder really begins, so that its parts in several cabinets share one key. With
// folder 0 of cabinet 2 continued, cabinet 1 holding a single continued folder and cabinet 0
// holding three, the key goes from {2, 0} over {1, 0} to {0, 2}.
ReadOutcome CabinetReader::KeyOf(std::size_t cabinet, std::size_t index, FolderKey& key) const {
    // The first folder of a cabinet that has a predecessor goes on from
    // that cabinet's last folder.
    while (index == 0 && cabinet > 0 && set_[cabinet]->directory.firstFolderContinued) {
        --cabinet;
        if (set_[cabinet]->directory.folderCount == 0)
            return ReadOutcome(FDIERROR_CORRUPT_CABINET, "folder 0 goes on from a cabinet that has no folders");
        index = set_[cabinet]->directory.folderCount - 1u;
    }
    key = {cabinet, index};
    return ReadOutcome::Done();
}

ReadOutcome CabinetReader::CopyCabinet(std::size_t ordinal) {
    // In the order of their data: no folder is decoded twice.
    const CabinetDirectory& directory = set_[ordinal]->directory;
    // Only indices are sorted, so the directory keeps its order and error messages name the
    // entry's place in it. The directory reference stays valid while set_ grows during the loop
    // below, since set_ holds pointers to the cabinets.
    std::vector<std::size_t> order(directory.files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so entries with the same folder and offset, such as empty ones, keep the directory's
    // order.
    std::stable_sort(order.begin(), order.end(), [&directory](std::size_t a, std::size_t b) {
        const auto& first = directory.files[a];
        const auto& second = directory.files[b];
        return std::pair(directory.FolderOf(first), first.folderOffset) <
               std::pair(directory.FolderOf(second), second.folderOffset);
    });
    // The entry of each folder whose data ends last, unless the folder goes
    // on in the next cabinet and ends there.
    std::vector<bool> endsFolder(directory.files.size(), false);
    // Entries of one folder are neighbours after the sort, and first marks where the current group
    // starts. Folders 0, 0, 1 give the groups 0 to 1 and 2 to 2.
    for (std::size_t at = 0, first = 0; at < order.size(); ++at) {
        const std::size_t folder = directory.FolderOf(directory.files[order[at]]);
        if (at + 1 < order.size() && directory.FolderOf(directory.files[order[at + 1]]) == folder)
            continue;
        // The last entry to start need not be the last to end: one at 0 with 100 bytes outlasts
        // one at 40 with 10. On a tie the later one in the order wins, so the check waits for the
        // last of them.
        std::size_t farthest = order[first];
        for (std::size_t member = first; member <= at; ++member) {
            const auto& file = directory.files[order[member]];
            const auto& best = directory.files[farthest];
            if (std::uint64_t{file.folderOffset} + file.size >= std::uint64_t{best.folderOffset} + best.size)
                farthest = order[member];
        }
        endsFolder[farthest] = !(directory.lastFolderContinues && folder + 1 == directory.folderCount);
        first = at + 1;
    }
    for (std::size_t entry : order) {
        ReadOutcome outcome = CopyEntry(ordinal, entry, endsFolder[entry]);
        if (outcome.Failed())
            return outcome;
    }
    return ReadOutcome::Done();
}

// Takes one entry through the caller's answers: -1 stops the run, 0 declines the entry, anything
// else is the target handle. A declined entry is neither decoded nor checked against the folder's
// end.
ReadOutcome CabinetReader::CopyEntry(std::size_t ordinal, std::size_t entryIndex, bool endsFolder) {
    const CabinetDirectory& directory = set_[ordinal]->directory;
    const CabinetDirectory::File& file = directory.files[entryIndex];
    const std::string which = EntryWords(directory, entryIndex) + ": ";
    std::string name = file.name;
    FDINOTIFICATION entry;
    entry.psz1 = name.data();
    entry.pv = userValue_;
    entry.setID = directory.setId;
    entry.iCabinet = directory.cabinetIndex;
    entry.iFolder = file.folderIndex;

    // The markers 0xFFFD and 0xFFFF pass through as an index but are not used as one: both count
    // as begun earlier, and one of the two returns below takes them, whatever the ordinal.
    std::size_t index = file.folderIndex == fmt::kContinuedToNext ? directory.folderCount - 1u : file.folderIndex;
    // An entry with plain index 0 can also lie in a continued folder. In a later cabinet it goes
    // on to KeyOf, which finds the folder's beginning.
    bool begunEarlier = fmt::BegunInPreviousCabinet(file.folderIndex) || (index == 0 && directory.firstFolderContinued);
    if (begunEarlier && ordinal > 0 && fmt::BegunInPreviousCabinet(file.folderIndex))
        return ReadOutcome::Done();  // delivered while its folder was followed out of the previous cabinet
    if (begunEarlier && ordinal == 0) {
        // Its data begins in a cabinet before the one asked for.
        std::string previous = directory.previousCabinet;
        std::string previousDisk = directory.previousDisk;
        entry.psz2 = previous.data();
        entry.psz3 = previousDisk.data();
        if (notify_(fdintPARTIAL_FILE, &entry) == -1)
            return ReadOutcome(FDIERROR_USER_ABORT, which + "stopped by the caller");
        return ReadOutcome::Done();
    }

    FolderKey key;
    ReadOutcome outcome = KeyOf(ordinal, index, key).In(which);
    if (outcome.Failed())
        return outcome;
    entry.cb = static_cast<long>(file.size);
    entry.date = file.date;
    entry.time = file.time;
    entry.attribs = file.attributes;
    std::intptr_t target = notify_(fdintCOPY_FILE, &entry);
    if (target == -1)
        return ReadOutcome(FDIERROR_USER_ABORT, which + "stopped by the caller");
    if (target == 0)
        return ReadOutcome::Done();
    outcome = Extract(file, key, target);
    if (!outcome.Failed() && endsFolder)
        outcome = CheckFolderEnd(key, std::uint64_t{file.folderOffset} + file.size);
    outcome = outcome.In(which);
    // On failure the target is closed directly, without fdintCLOSE_FILE_INFO, so the caller is not
    // told that the entry is complete. On success that notification hands the target over, and it
    // is not closed here.
    if (outcome.Failed()) {
        io_.close(target);
        return outcome;
    }
    FDINOTIFICATION closing = entry;
    closing.hf = target;
    // In this notification cb no longer holds the size but whether the file is to be run.
    closing.cb = (file.attributes & A_EXEC) ? 1 : 0;
    std::intptr_t closed = notify_(fdintCLOSE_FILE_INFO, &closing);
    if (closed == -1)
        return ReadOutcome(FDIERROR_USER_ABORT, which + "stopped by the caller");
    if (closed == 0)
        return ReadOutcome(FDIERROR_TARGET_FILE, which + "the target could not be completed");
    return ReadOutcome::Done();
}

// Points the decoder at a folder's first block. The block range is left empty at 0, so the first
// pass through Extract or CheckFolderEnd fetches a block.
ReadOutcome CabinetReader::StartFolder(const FolderKey& key) {
    const OpenCabinet& cabinet = *set_[key.cabinet];
    const CabinetDirectory::Folder& folder = cabinet.directory.folders[key.index];
    FolderDecoder::Span span{cabinet.handle, folder.dataOffset, folder.blockCount, cabinet.directory.dataReserve,
                             cabinet.directory.cabinetSize};
    // Cleared before Start, so that a failed start does not leave the previous folder looking
    // active.
    folderActive_ = false;
    ReadOutcome outcome = decoder_.Start(io_, span, folder.compression);
    if (outcome.Failed())
        return outcome;
    folderActive_ = true;
    folder_ = key;
    decoderCabinet_ = key.cabinet;
    block_ = nullptr;
    blockStart_ = 0;
    blockSize_ = 0;
    extractedUpTo_ = 0;
    return ReadOutcome::Done();
}

// Only a cabinet's last folder can go on. In the cabinet where the folder began its index comes
// from the key; in later ones it is folder 0. A middle cabinet filled by one folder has 0 + 1 == 1
// and passes it on again.
bool CabinetReader::FolderGoesOn() const {
    const CabinetDirectory& current = set_[decoderCabinet_]->directory;
    std::size_t indexHere = decoderCabinet_ == folder_.cabinet ? folder_.index : 0;
    return current.lastFolderContinues && indexHere + 1 == current.folderCount;
}

ReadOutcome CabinetReader::FollowFolder() {
    if (!FolderGoesOn())
        return ReadOutcome(FDIERROR_CORRUPT_CABINET,
                           Words("block ", decoder_.BlockNumber(), ": past the folder's last block"));
    // The next cabinet may be in set_ already: if the caller declined all of the folder's entries
    // in the first cabinet, Copy opened the second before the folder was started at all.
    if (decoderCabinet_ + 1 == set_.size()) {
        ReadOutcome outcome = OpenNextCabinet();
        if (outcome.Failed())
            return outcome;
    }
    const OpenCabinet& next = *set_[decoderCabinet_ + 1];
    // Only the method bits of the compression word are compared, so the two halves may differ in
    // the others.
    TCOMP method = set_[folder_.cabinet]->directory.folders[folder_.index].compression & tcompMASK_TYPE;
    if (!next.directory.firstFolderContinued || next.directory.folderCount == 0 ||
        (next.directory.folders[0].compression & tcompMASK_TYPE) != method)
        return ReadOutcome(FDIERROR_WRONG_CABINET, "the next cabinet does not go on with this folder");
    ++decoderCabinet_;
    const CabinetDirectory::Folder& folder = next.directory.folders[0];
    FolderDecoder::Span span{next.handle, folder.dataOffset, folder.blockCount, next.directory.dataReserve,
                             next.directory.cabinetSize};
    // blockStart_ is left alone, so offsets keep counting from the folder's beginning across
    // cabinets.
    return decoder_.Continue(io_, span);
}

// Copies the entry's bytes block by block. For offset 40000 and size 30000 the block 0 to 32768 is
// passed over, the next gives 25536 bytes from its byte 7232, and the one from 65536 gives the
// last 4464.
ReadOutcome CabinetReader::Extract(const CabinetDirectory::File& file, const FolderKey& key, std::intptr_t target) {
    if (file.size == 0)
        return ReadOutcome::Done();
    const std::string where = Words("folder ", key.index, ", ");
    if (!folderActive_ || !(folder_ == key)) {
        ReadOutcome outcome = StartFolder(key).In(where);
        if (outcome.Failed())
            return outcome;
    } else if (file.folderOffset < extractedUpTo_) {
        // Going back would decode the folder again from its start.
        return ReadOutcome(FDIERROR_CORRUPT_CABINET, Words(where, "data at ", file.folderOffset,
                                                           " overlaps what was taken up to ", extractedUpTo_));
    }
    std::uint64_t position = file.folderOffset;
    std::uint64_t end = position + file.size;
    while (position < end) {
        std::uint64_t blockEnd = blockStart_ + blockSize_;
        if (position >= blockEnd) {
            // After following, the decoder may be exhausted still, when the folder has no blocks
            // in that cabinet either. The loop then comes round and follows again.
            ReadOutcome outcome = decoder_.Exhausted() ? FollowFolder() : ReadOutcome::Done();
            if (!outcome.Failed() && !decoder_.Exhausted()) {
                blockStart_ = blockEnd;
                blockSize_ = 0;
                outcome = decoder_.NextBlock(io_, block_, blockSize_);
            }
            if (outcome.Failed()) {
                folderActive_ = false;
                return outcome.In(where);
            }
            continue;
        }
        auto take = static_cast<unsigned>(std::min(end, blockEnd) - position);
        auto* from = const_cast<unsigned char*>(block_ + (position - blockStart_));
        if (io_.write(target, from, take) != take)
            return ReadOutcome(FDIERROR_TARGET_FILE, "the target could not be written");
        position += take;
    }
    extractedUpTo_ = end;
    return ReadOutcome::Done();
}

// Reads the rest of the folder, through later cabinets too, and accepts further blocks only if
// they add no bytes.
ReadOutcome CabinetReader::CheckFolderEnd(const FolderKey& key, std::uint64_t end) {
    const std::string where = Words("folder ", key.index, ", ");
    if (!folderActive_ || !(folder_ == key)) {
        // Only empty entries were taken from it so far.
        ReadOutcome outcome = StartFolder(key).In(where);
        if (outcome.Failed())
            return outcome;
    }
    for (;;) {
        const std::uint64_t blockEnd = blockStart_ + blockSize_;
        if (blockEnd > end)
            return ReadOutcome(FDIERROR_CORRUPT_CABINET, Words(where, "block ", decoder_.BlockNumber() - 1u,
                                                               ": data goes on past ", end, ", where this entry ends"));
        ReadOutcome outcome = ReadOutcome::Done();
        if (!decoder_.Exhausted()) {
            blockStart_ = blockEnd;
            blockSize_ = 0;
            outcome = decoder_.NextBlock(io_, block_, blockSize_);
        } else if (FolderGoesOn()) {
            outcome = FollowFolder();
        } else {
            break;
        }
        if (outcome.Failed()) {
            folderActive_ = false;
            return outcome.In(where);
        }
    }
    const std::uint64_t dataEnd = blockStart_ + blockSize_;
    // This catches an empty entry placed beyond the data: Extract returns at once for size 0, so
    // an offset of 500 in a folder of 400 bytes is first noticed here.
    if (dataEnd < end)
        return ReadOutcome(FDIERROR_CORRUPT_CABINET,
                           Words(where, "its data ends at ", dataEnd, ", before this entry's end at ", end));
    return ReadOutcome::Done();
}

}  // namespace platform::cabinet
