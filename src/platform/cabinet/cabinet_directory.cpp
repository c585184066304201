#include "platform/cabinet/cabinet_directory.h"

#include <algorithm>
#include <cstring>

#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet {

namespace fmt = cabinet_format;

bool CabinetDirectory::HasPrevious() const { return flags & fmt::kFlagPreviousCabinet; }
bool CabinetDirectory::HasNext() const { return flags & fmt::kFlagNextCabinet; }
bool CabinetDirectory::HasReserve() const { return flags & fmt::kFlagReservePresent; }

namespace {

// Reads a zero-terminated name at offset, which must end inside the cabinet.
bool ReadName(const ReaderIo& io, std::intptr_t handle, std::uint64_t& offset, std::uint32_t cabinetSize,
              std::string& name)
{
    char buffer[fmt::kMaxNameLength + 1];
    std::uint64_t available = std::min<std::uint64_t>(sizeof buffer, cabinetSize - std::min<std::uint64_t>(offset, cabinetSize));
    if (available == 0 || !io.SeekTo(handle, offset) || !io.ReadExact(handle, buffer, available))
        return false;
    const char* end = static_cast<const char*>(std::memchr(buffer, 0, available));
    if (!end)
        return false;
    name.assign(buffer, static_cast<std::size_t>(end - buffer));
    offset += name.size() + 1;
    return true;
}

bool ValidFolderIndex(std::uint16_t index, const CabinetDirectory& directory)
{
    switch (index) {
    case fmt::kContinuedFromPrevious:
        return directory.HasPrevious() && directory.folderCount > 0;
    case fmt::kContinuedToNext:
        return directory.HasNext() && directory.folderCount > 0;
    case fmt::kContinuedPreviousAndNext:
        return directory.HasPrevious() && directory.HasNext() && directory.folderCount > 0;
    default:
        return index < directory.folderCount;
    }
}

}  // namespace

FDIERROR ReadCabinetDirectory(const ReaderIo& io, std::intptr_t handle, bool headerOnly, CabinetDirectory& directory)
{
    directory = CabinetDirectory{};
    long fileSize = io.seek(handle, 0, 2);
    if (fileSize < 0 || !io.SeekTo(handle, 0))
        return FDIERROR_NOT_A_CABINET;

    unsigned char header[fmt::kHeaderSize];
    if (!io.ReadExact(handle, header, sizeof header) || std::memcmp(header, "MSCF", 4) != 0)
        return FDIERROR_NOT_A_CABINET;
    if (header[fmt::kOffsetVersionMajor] != fmt::kVersionMajor)
        return FDIERROR_UNKNOWN_CABINET_VERSION;

    directory.cabinetSize = fmt::ReadU32(header + fmt::kOffsetCabinetSize);
    directory.folderCount = fmt::ReadU16(header + fmt::kOffsetFolderCount);
    directory.fileCount = fmt::ReadU16(header + fmt::kOffsetFileCount);
    directory.flags = fmt::ReadU16(header + fmt::kOffsetFlags);
    directory.setId = fmt::ReadU16(header + fmt::kOffsetSetId);
    directory.cabinetIndex = fmt::ReadU16(header + fmt::kOffsetCabinetIndex);
    std::uint32_t filesStart = fmt::ReadU32(header + fmt::kOffsetFilesStart);
    const std::uint32_t size = directory.cabinetSize;
    if (size < fmt::kHeaderSize || static_cast<std::uint64_t>(size) > static_cast<std::uint64_t>(fileSize))
        return FDIERROR_CORRUPT_CABINET;

    std::uint64_t offset = fmt::kHeaderSize;
    if (directory.HasReserve()) {
        unsigned char fields[fmt::kReserveFieldsSize];
        if (offset + sizeof fields > size || !io.ReadExact(handle, fields, sizeof fields))
            return FDIERROR_CORRUPT_CABINET;
        unsigned headerReserve = fmt::ReadU16(fields);
        directory.folderReserve = fields[2];
        directory.dataReserve = fields[3];
        if (headerReserve > fmt::kMaxHeaderReserve)
            return FDIERROR_CORRUPT_CABINET;
        offset += sizeof fields + headerReserve;
        if (offset > size)
            return FDIERROR_CORRUPT_CABINET;
    }
    if (directory.HasPrevious() && (!ReadName(io, handle, offset, size, directory.previousCabinet) ||
                                    !ReadName(io, handle, offset, size, directory.previousDisk)))
        return FDIERROR_CORRUPT_CABINET;
    if (directory.HasNext() && (!ReadName(io, handle, offset, size, directory.nextCabinet) ||
                                !ReadName(io, handle, offset, size, directory.nextDisk)))
        return FDIERROR_CORRUPT_CABINET;
    if (headerOnly)
        return FDIERROR_NONE;

    std::size_t folderRecord = fmt::kFolderSize + directory.folderReserve;
    std::uint64_t foldersSize = std::uint64_t{directory.folderCount} * folderRecord;
    if (offset + foldersSize > size)
        return FDIERROR_CORRUPT_CABINET;
    std::vector<unsigned char> table(foldersSize);
    if (foldersSize > 0 && (!io.SeekTo(handle, offset) || !io.ReadExact(handle, table.data(), table.size())))
        return FDIERROR_CORRUPT_CABINET;
    directory.folders.reserve(directory.folderCount);
    for (std::size_t i = 0; i < directory.folderCount; ++i) {
        const unsigned char* entry = table.data() + i * folderRecord;
        CabinetDirectory::Folder folder;
        folder.dataOffset = fmt::ReadU32(entry);
        folder.blockCount = fmt::ReadU16(entry + 4);
        folder.compression = fmt::ReadU16(entry + 6);
        std::uint64_t smallestData =
            std::uint64_t{folder.blockCount} * (fmt::kDataHeaderSize + directory.dataReserve);
        if (folder.dataOffset < fmt::kHeaderSize || folder.dataOffset + smallestData > size)
            return FDIERROR_CORRUPT_CABINET;
        directory.folders.push_back(folder);
    }

    if (directory.fileCount == 0)
        return FDIERROR_NONE;
    if (filesStart < fmt::kHeaderSize || filesStart >= size)
        return FDIERROR_CORRUPT_CABINET;
    std::uint64_t longestTable = std::uint64_t{directory.fileCount} * (fmt::kFileSize + fmt::kMaxNameLength + 1);
    std::size_t tableSize = static_cast<std::size_t>(std::min<std::uint64_t>(longestTable, size - filesStart));
    table.resize(tableSize);
    if (!io.SeekTo(handle, filesStart) || !io.ReadExact(handle, table.data(), tableSize))
        return FDIERROR_CORRUPT_CABINET;
    directory.files.reserve(directory.fileCount);
    std::size_t at = 0;
    for (std::size_t i = 0; i < directory.fileCount; ++i) {
        if (tableSize - at < fmt::kFileSize + 2)
            return FDIERROR_CORRUPT_CABINET;
        const unsigned char* entry = table.data() + at;
        CabinetDirectory::File file;
        file.size = fmt::ReadU32(entry);
        file.folderOffset = fmt::ReadU32(entry + 4);
        file.folderIndex = fmt::ReadU16(entry + 8);
        file.date = fmt::ReadU16(entry + 10);
        file.time = fmt::ReadU16(entry + 12);
        file.attributes = fmt::ReadU16(entry + 14);
        const char* name = reinterpret_cast<const char*>(entry + fmt::kFileSize);
        std::size_t room = std::min<std::size_t>(tableSize - at - fmt::kFileSize, fmt::kMaxNameLength + 1);
        const char* end = static_cast<const char*>(std::memchr(name, 0, room));
        if (!end || end == name)
            return FDIERROR_CORRUPT_CABINET;
        file.name.assign(name, end);
        if (!ValidFolderIndex(file.folderIndex, directory) ||
            std::uint64_t{file.folderOffset} + file.size > 0xFFFFFFFFULL)
            return FDIERROR_CORRUPT_CABINET;
        at += fmt::kFileSize + file.name.size() + 1;
        directory.files.push_back(std::move(file));
    }
    return FDIERROR_NONE;
}

}  // namespace platform::cabinet
