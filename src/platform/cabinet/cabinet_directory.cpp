/*
 * Fills a CabinetDirectory from a cabinet's bytes and refuses values that contradict each other or
 * the cabinet's size. ReadCabinetDirectory runs the steps in a fixed order: ReadHeader supplies
 * the counts, flags and reserve sizes that ReadFolders and ReadFiles need to find and bound their
 * tables, and CheckCoverage runs last over the collected file entries. A step that fails returns a
 * ReadOutcome with an error code and a message, which ends the reading and leaves the directory
 * partly filled. CheckNextInSet works on two directories already read and touches no file.
 */
#include "platform/cabinet/cabinet_directory.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/cabinet/cabinet_format.h"
#include "platform/cabinet/entry_name.h"

namespace platform::cabinet {

namespace fmt = cabinet_format;

bool CabinetDirectory::HasPrevious() const {
    return flags & fmt::kFlagPreviousCabinet;
}
bool CabinetDirectory::HasNext() const {
    return flags & fmt::kFlagNextCabinet;
}
bool CabinetDirectory::HasReserve() const {
    return flags & fmt::kFlagReservePresent;
}

// Relies on CheckFolderIndex having accepted the entry: with no folders, folderCount - 1u would
// wrap round to a huge index, and a plain index is returned without a check. With 3 folders, an
// entry continued in the next cabinet resolves to folder 2.
std::size_t CabinetDirectory::FolderOf(const File& file) const {
    switch (file.folderIndex) {
    case fmt::kContinuedFromPrevious:
    case fmt::kContinuedPreviousAndNext: return 0;
    case fmt::kContinuedToNext: return folderCount - 1u;
    default: return file.folderIndex;
    }
}

namespace {

ReadOutcome Corrupt(std::string detail) {
    return ReadOutcome(FDIERROR_CORRUPT_CABINET, std::move(detail));
}

// Reads a zero-terminated name at offset, which must end inside the cabinet.
ReadOutcome ReadName(const ReaderIo& io, std::intptr_t handle, std::uint64_t& offset, std::uint32_t cabinetSize,
                     const char* what, std::string& name) {
    // One byte more than the longest name, so that a name of full length still has its terminator
    // in the buffer.
    char buffer[fmt::kMaxNameLength + 1];
    // The inner min keeps the subtraction from wrapping when offset lies beyond the cabinet: at
    // offset 120 of 100 bytes it gives 100 - 100 = 0, which is refused below. At offset 90 at most
    // 10 bytes are read.
    std::uint64_t available =
        std::min<std::uint64_t>(sizeof buffer, cabinetSize - std::min<std::uint64_t>(offset, cabinetSize));
    // The seek can't be left out: the name read before this one usually took in bytes beyond its
    // terminator, so the file position is no longer at offset.
    if (available == 0 || !io.SeekTo(handle, offset) || !io.ReadExact(handle, buffer, available))
        return Corrupt(Words(what, ": past the cabinet's end"));
    const char* end = static_cast<const char*>(std::memchr(buffer, 0, available));
    if (!end)
        return Corrupt(Words(what, ": no end within ", available, " bytes"));
    name.assign(buffer, static_cast<std::size_t>(end - buffer));
    // Steps over the terminator too, so offset is where the next field begins. It moves only on
    // success.
    offset += name.size() + 1;
    return ReadOutcome::Done();
}

// The names of a neighbouring cabinet and of its disk.
ReadOutcome ReadNames(const ReaderIo& io, std::intptr_t handle, std::uint64_t& offset, std::uint32_t cabinetSize,
                      const char* which, std::string& cabinet, std::string& disk) {
    // The disk name directly follows the cabinet name, so the second read depends on the offset
    // the first one advanced.
    ReadOutcome outcome = ReadName(io, handle, offset, cabinetSize, Words(which, " cabinet name").c_str(), cabinet);
    if (outcome.Failed())
        return outcome;
    return ReadName(io, handle, offset, cabinetSize, Words(which, " disk name").c_str(), disk);
}

// Accepts a continuation marker only if the header's flags name the neighbour it points to and
// there is a folder for it to stand for. FolderOf can then resolve the entry without checks of its
// own.
ReadOutcome CheckFolderIndex(std::size_t entry, std::uint16_t index, const CabinetDirectory& directory) {
    const char* marker = nullptr;
    bool valid = directory.folderCount > 0;
    switch (index) {
    case fmt::kContinuedFromPrevious:
        marker = "continued from a previous cabinet";
        valid = valid && directory.HasPrevious();
        break;
    case fmt::kContinuedToNext:
        marker = "continued in a next cabinet";
        valid = valid && directory.HasNext();
        break;
    case fmt::kContinuedPreviousAndNext:
        marker = "continued from a previous and in a next cabinet";
        valid = valid && directory.HasPrevious() && directory.HasNext();
        break;
    default:
        // A plain index returns on both paths here, so marker is set whenever the code after the
        // switch is reached. With 2 folders, index 1 passes and index 2 is refused.
        if (index < directory.folderCount)
            return ReadOutcome::Done();
        return Corrupt(Words("file entry ", entry, ": folder ", index, " of ", directory.folderCount));
    }
    if (valid)
        return ReadOutcome::Done();
    return Corrupt(Words("file entry ", entry, ": ", marker, ", but the header names no such cabinet or folder"));
}

// The entries of a folder cover its data without overlap or gap: in offset
// order, each begins where the one before ends, and the first at the
// folder's start unless the folder began in an earlier cabinet. A gap would
// hide data no entry owns (a size whose bit flipped), an overlap would make
// the folder be decoded again for each entry. Empty entries hold no data.
// Where the last entry must end, the data blocks tell (CabinetReader).
ReadOutcome CheckCoverage(const CabinetDirectory& directory) {
    // Positions in directory.files rather than copies, so that messages can name an entry by its
    // place in the cabinet's table.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < directory.files.size(); ++i)
        if (directory.files[i].size > 0)
            order.push_back(i);
    // Sorting by resolved folder first puts a folder's entries side by side, even if some use a
    // marker and others the plain index. Being stable, it keeps table order for entries with equal
    // offsets, so the overlap message names the later one as the offender.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& first = directory.files[a];
        const auto& second = directory.files[b];
        return std::pair(directory.FolderOf(first), first.folderOffset) <
               std::pair(directory.FolderOf(second), second.folderOffset);
    });
    for (std::size_t at = 0; at < order.size(); ++at) {
        const auto& entry = directory.files[order[at]];
        const std::size_t folder = directory.FolderOf(entry);
        const bool firstInFolder = at == 0 || directory.FolderOf(directory.files[order[at - 1]]) != folder;
        if (firstInFolder) {
            // Only folder 0 can have begun earlier. Its first entry here may start at an offset
            // above 0, because the data before it belongs to the part of the folder in the
            // previous cabinet.
            const bool begunEarlier = folder == 0 && directory.firstFolderContinued;
            if (!begunEarlier && entry.folderOffset != 0)
                return Corrupt(Words("file entry ", order[at], ": the first in folder ", folder, ", begins at ",
                                     entry.folderOffset, " instead of 0"));
            continue;
        }
        // Comparing with the direct predecessor is enough: the entries before it were already
        // found to join end to end, so its end is the furthest one so far. After an entry at 0 of
        // size 100 the next must begin at 100; 90 is an overlap and 110 a gap.
        const auto& before = directory.files[order[at - 1]];
        const std::uint64_t end = std::uint64_t{before.folderOffset} + before.size;
        if (entry.folderOffset < end)
            return Corrupt(
                Words("file entry ", order[at], ": overlaps file entry ", order[at - 1], " in folder ", folder));
        if (entry.folderOffset > end)
            return Corrupt(Words("file entry ", order[at], ": begins at ", entry.folderOffset, " in folder ", folder,
                                 ", but file entry ", order[at - 1], " ends at ", end));
    }
    return ReadOutcome::Done();
}

// Leaves offset just behind the header's variable part, where the folder entries begin, and
// filesStart as the header gives it, still unchecked.
ReadOutcome ReadHeader(const ReaderIo& io, std::intptr_t handle, CabinetDirectory& directory, std::uint64_t& offset,
                       std::uint32_t& filesStart) {
    // Origin 2 counts from the end of the file, so the position returned is the file's length. The
    // seek back to 0 is needed before the header can be read.
    long fileSize = io.seek(handle, 0, 2);
    if (fileSize < 0 || !io.SeekTo(handle, 0))
        return ReadOutcome(FDIERROR_NOT_A_CABINET, "the file cannot be read");

    unsigned char header[fmt::kHeaderSize];
    if (!io.ReadExact(handle, header, sizeof header))
        return ReadOutcome(FDIERROR_NOT_A_CABINET,
                           Words("shorter than a cabinet header (", fmt::kHeaderSize, " bytes)"));
    if (!fmt::HasCabinetSignature(header))
        return ReadOutcome(FDIERROR_NOT_A_CABINET, "no MSCF signature");
    if (header[fmt::kOffsetVersionMajor] != fmt::kVersionMajor)
        return ReadOutcome(
            FDIERROR_UNKNOWN_CABINET_VERSION,
            Words("format version ", int{header[fmt::kOffsetVersionMajor]}, ".", int{header[fmt::kOffsetVersionMinor]},
                  ", only ", int{fmt::kVersionMajor}, ".x is read"));

    directory.cabinetSize = fmt::ReadU32(header + fmt::kOffsetCabinetSize);
    directory.folderCount = fmt::ReadU16(header + fmt::kOffsetFolderCount);
    directory.fileCount = fmt::ReadU16(header + fmt::kOffsetFileCount);
    directory.flags = fmt::ReadU16(header + fmt::kOffsetFlags);
    directory.setId = fmt::ReadU16(header + fmt::kOffsetSetId);
    directory.cabinetIndex = fmt::ReadU16(header + fmt::kOffsetCabinetIndex);
    filesStart = fmt::ReadU32(header + fmt::kOffsetFilesStart);
    const std::uint32_t size = directory.cabinetSize;
    if (size < fmt::kHeaderSize)
        return Corrupt(Words("cabinet size ", size, " is smaller than a header"));
    // A file longer than the stated size is accepted. The later bounds go by the size in the
    // header, so bytes after it are never taken for part of the cabinet.
    if (static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(fileSize))
        return Corrupt(Words("cabinet size ", size, " in the header, but the file holds ", fileSize, " bytes"));

    // From here on offset runs along the optional fields, whose presence depends on the flags. It
    // is 64 bits wide, so adding lengths to it can't wrap before it is compared with the 32-bit
    // size.
    offset = fmt::kHeaderSize;
    if (directory.HasReserve()) {
        unsigned char fields[fmt::kReserveFieldsSize];
        // No seek is needed, as the header read ended exactly where these fields begin.
        if (offset + sizeof fields > size || !io.ReadExact(handle, fields, sizeof fields))
            return Corrupt("reserve sizes past the cabinet's end");
        unsigned headerReserve = fmt::ReadU16(fields + fmt::kReserveOffsetHeader);
        directory.folderReserve = fields[fmt::kReserveOffsetFolder];
        directory.dataReserve = fields[fmt::kReserveOffsetData];
        if (headerReserve > fmt::kMaxHeaderReserve)
            return Corrupt(Words("header reserve ", headerReserve, " is larger than ", fmt::kMaxHeaderReserve));
        // The header reserve's content is skipped, not read; the file position stays behind, and
        // later reads seek to offset first.
        offset += sizeof fields + headerReserve;
        if (offset > size)
            return Corrupt(Words("header reserve ", headerReserve, " runs past the cabinet's end"));
    }
    // The previous cabinet's names are stored before the next one's, so these two blocks can't
    // change places.
    if (directory.HasPrevious()) {
        ReadOutcome outcome =
            ReadNames(io, handle, offset, size, "previous", directory.previousCabinet, directory.previousDisk);
        if (outcome.Failed())
            return outcome;
    }
    if (directory.HasNext()) {
        ReadOutcome outcome = ReadNames(io, handle, offset, size, "next", directory.nextCabinet, directory.nextDisk);
        if (outcome.Failed())
            return outcome;
        // The next cabinet is opened beside this one, by the rule that keeps
        // entry names inside their target.
        if (!EntryNameToRelativePath(directory.nextCabinet))
            return Corrupt(Words("next cabinet name \"", directory.nextCabinet, "\" would leave the cabinet's folder"));
    }
    return ReadOutcome::Done();
}

ReadOutcome ReadFolders(const ReaderIo& io, std::intptr_t handle, std::uint64_t offset, CabinetDirectory& directory) {
    const std::uint32_t size = directory.cabinetSize;
    // Each entry is followed by the folder reserve, which the loop must step over: with a reserve
    // of 4, entries lie kFolderSize + 4 bytes apart. Without the reserve flag folderReserve is
    // still 0.
    std::size_t folderRecord = fmt::kFolderSize + directory.folderReserve;
    std::uint64_t foldersSize = std::uint64_t{directory.folderCount} * folderRecord;
    // Checked before the table is allocated, so a false folder count can't ask for more memory
    // than the cabinet's stated size.
    if (offset + foldersSize > size)
        return Corrupt(Words(directory.folderCount, " folder entries run past the cabinet's end"));
    std::vector<unsigned char> table(foldersSize);
    if (foldersSize > 0 && (!io.SeekTo(handle, offset) || !io.ReadExact(handle, table.data(), table.size())))
        return Corrupt("folder entries cannot be read");
    directory.folders.reserve(directory.folderCount);
    for (std::size_t i = 0; i < directory.folderCount; ++i) {
        const unsigned char* entry = table.data() + i * folderRecord;
        CabinetDirectory::Folder folder;
        folder.dataOffset = fmt::ReadU32(entry + fmt::kFolderOffsetDataStart);
        folder.blockCount = fmt::ReadU16(entry + fmt::kFolderOffsetBlockCount);
        folder.compression = fmt::ReadU16(entry + fmt::kFolderOffsetCompression);
        // A lower bound: a block takes up at least its header and its reserve, and how much data
        // follows is not known yet. It catches block counts that can't fit without reading a
        // single block.
        std::uint64_t smallestData = std::uint64_t{folder.blockCount} * (fmt::kDataHeaderSize + directory.dataReserve);
        if (folder.dataOffset < fmt::kHeaderSize)
            return Corrupt(Words("folder ", i, ": data at ", folder.dataOffset, ", inside the header"));
        if (folder.dataOffset + smallestData > size)
            return Corrupt(Words("folder ", i, ": ", folder.blockCount, " blocks at ", folder.dataOffset,
                                 " run past the cabinet's end"));
        directory.folders.push_back(folder);
    }
    return ReadOutcome::Done();
}

ReadOutcome ReadFiles(const ReaderIo& io, std::intptr_t handle, std::uint32_t filesStart, CabinetDirectory& directory) {
    const std::uint32_t size = directory.cabinetSize;
    if (filesStart < fmt::kHeaderSize || filesStart >= size)
        return Corrupt(Words("file entries at ", filesStart, ", outside the cabinet's ", size, " bytes"));
    // Names vary in length, so the table's true size is unknown until it is parsed. The longest it
    // could be, cut off at the cabinet's end, is read in one go and may take in bytes that belong
    // to what follows the table.
    std::uint64_t longestTable = std::uint64_t{directory.fileCount} * (fmt::kFileSize + fmt::kMaxNameLength + 1);
    std::size_t tableSize = static_cast<std::size_t>(std::min<std::uint64_t>(longestTable, size - filesStart));
    std::vector<unsigned char> table(tableSize);
    if (!io.SeekTo(handle, filesStart) || !io.ReadExact(handle, table.data(), tableSize))
        return Corrupt("file entries cannot be read");
    directory.files.reserve(directory.fileCount);
    std::size_t at = 0;
    for (std::size_t i = 0; i < directory.fileCount; ++i) {
        // The smallest entry is the fixed part, a name of one character and its terminator. at
        // never passes tableSize, since each name was found to end inside the table, so the
        // subtraction can't wrap.
        if (tableSize - at < fmt::kFileSize + 2)
            return Corrupt(Words("file entry ", i, ": past the cabinet's end"));
        const unsigned char* entry = table.data() + at;
        CabinetDirectory::File file;
        file.size = fmt::ReadU32(entry + fmt::kFileOffsetSize);
        file.folderOffset = fmt::ReadU32(entry + fmt::kFileOffsetFolderStart);
        file.folderIndex = fmt::ReadU16(entry + fmt::kFileOffsetFolderIndex);
        file.date = fmt::ReadU16(entry + fmt::kFileOffsetDate);
        file.time = fmt::ReadU16(entry + fmt::kFileOffsetTime);
        file.attributes = fmt::ReadU16(entry + fmt::kFileOffsetAttributes);
        const char* name = reinterpret_cast<const char*>(entry + fmt::kFileSize);
        // The search for the terminator stops at the table's end or at the longest allowed name,
        // whichever comes first.
        std::size_t room = std::min<std::size_t>(tableSize - at - fmt::kFileSize, fmt::kMaxNameLength + 1);
        const char* end = static_cast<const char*>(std::memchr(name, 0, room));
        if (!end)
            return Corrupt(Words("file entry ", i, ": name has no end within ", room, " bytes"));
        if (end == name)
            return Corrupt(Words("file entry ", i, ": empty name"));
        file.name.assign(name, end);
        if (ReadOutcome outcome = CheckFolderIndex(i, file.folderIndex, directory); outcome.Failed())
            return outcome;
        // Added in 64 bits, since a 32-bit sum would wrap and pass: offset 0xFFFFFFF0 with size
        // 0x20 gives 0x100000010, which would become 0x10.
        if (std::uint64_t{file.folderOffset} + file.size > 0xFFFFFFFFULL)
            return Corrupt(Words("file entry ", i, ": offset ", file.folderOffset, " and size ", file.size,
                                 " pass the format's 4 GiB"));
        // One entry with a marker settles it for the whole cabinet, so the flags are gathered with
        // |= and a later entry can't clear them.
        directory.firstFolderContinued |= fmt::BegunInPreviousCabinet(file.folderIndex);
        directory.lastFolderContinues |= fmt::GoesOnInNextCabinet(file.folderIndex);
        // Must come before the move below, which takes the name away from file.
        at += fmt::kFileSize + file.name.size() + 1;
        directory.files.push_back(std::move(file));
    }
    // Has to wait for the whole loop: the entries may stand in a different order from their data,
    // and firstFolderContinued is final only after the last one.
    return CheckCoverage(directory);
}

}  // namespace

// Both directories need their file entries read. After a headerOnly read the two continuation
// flags are still false, and comparing them would tell nothing.
ReadOutcome CheckNextInSet(const CabinetDirectory& previous, const CabinetDirectory& next) {
    const std::string which = Words("next cabinet \"", previous.nextCabinet, "\": ");
    // The sum is computed as int, so it doesn't wrap: after number 65535 the expected 65536
    // matches no 16-bit index, and the set can't start again at 0.
    if (next.setId != previous.setId || next.cabinetIndex != previous.cabinetIndex + 1)
        return ReadOutcome(FDIERROR_WRONG_CABINET, Words(which, "number ", next.cabinetIndex, " of set ", next.setId,
                                                         ", not number ", previous.cabinetIndex + 1, " of set ",
                                                         previous.setId));
    if (!next.HasPrevious())
        return ReadOutcome(FDIERROR_WRONG_CABINET, which + "names no previous cabinet");
    // A mismatch is refused in both directions, and the message says which: either the last folder
    // lacks its continuation, or next continues a folder that was already complete.
    if (previous.lastFolderContinues != next.firstFolderContinued)
        return ReadOutcome(FDIERROR_WRONG_CABINET, which + (previous.lastFolderContinues
                                                                ? "does not go on with the last folder"
                                                                : "goes on with a folder that ended before it"));
    return ReadOutcome::Done();
}

ReadOutcome ReadCabinetDirectory(const ReaderIo& io, std::intptr_t handle, bool headerOnly,
                                 CabinetDirectory& directory) {
    // Clears what an earlier read left behind. The steps below append to folders and files and
    // only ever set the continuation flags, so a reused directory would otherwise mix two
    // cabinets.
    directory = CabinetDirectory{};
    std::uint64_t offset = 0;
    std::uint32_t filesStart = 0;
    ReadOutcome outcome = ReadHeader(io, handle, directory, offset, filesStart);
    if (outcome.Failed() || headerOnly)
        return outcome;
    outcome = ReadFolders(io, handle, offset, directory);
    // Without file entries there is no table to find, so filesStart is not checked in that case.
    if (outcome.Failed() || directory.fileCount == 0)
        return outcome;
    return ReadFiles(io, handle, filesStart, directory);
}

}  // namespace platform::cabinet
