#pragma once

// The header, folder entries and file entries of one cabinet, read through
// the reader's callbacks with every offset, count and length checked against
// the cabinet's own size and the format's limits. This is the one parser of
// cabinet headers: extraction and listing both go through it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cabinet/fdi.h"
#include "platform/cabinet/read_outcome.h"
#include "platform/cabinet/reader_io.h"

namespace platform::cabinet {

struct CabinetDirectory {
    struct Folder {
        std::uint32_t dataOffset = 0;
        std::uint16_t blockCount = 0;
        TCOMP compression = 0;
    };
    struct File {
        std::uint32_t size = 0;
        std::uint32_t folderOffset = 0;
        std::uint16_t folderIndex = 0;  // an index, or one of the continuation markers
        std::uint16_t date = 0;
        std::uint16_t time = 0;
        std::uint16_t attributes = 0;
        std::string name;
    };

    std::uint32_t cabinetSize = 0;
    std::uint16_t flags = 0;
    std::uint16_t setId = 0;
    std::uint16_t cabinetIndex = 0;
    std::uint16_t folderCount = 0;
    std::uint16_t fileCount = 0;
    unsigned folderReserve = 0;
    unsigned dataReserve = 0;
    std::string previousCabinet;
    std::string previousDisk;
    std::string nextCabinet;
    std::string nextDisk;
    std::vector<Folder> folders;
    std::vector<File> files;

    // Found while the file entries are read, since every entry of a
    // cabinet asks. The first folder goes on from the previous cabinet's
    // last one: an entry says its data began there. A cabinet may follow
    // another and still begin with a folder of its own.
    bool firstFolderContinued = false;
    // The last folder goes on in the next cabinet: an entry says so.
    bool lastFolderContinues = false;

    bool HasPrevious() const;
    bool HasNext() const;
    bool HasReserve() const;
    // The folder of this cabinet that holds a file's data, with the
    // continuation markers resolved to the first or last folder.
    std::size_t FolderOf(const File& file) const;
};

// Reads the header (and, unless headerOnly, the folder and file entries) of
// the cabinet open as handle. Refused besides what breaks the format's
// bounds: a next cabinet's name that would leave this cabinet's folder, and
// file entries that leave a gap in their folder's data or overlap (each
// overlap would make the folder be decoded again, so a small cabinet could
// cost quadratic work).
ReadOutcome ReadCabinetDirectory(const ReaderIo& io, std::intptr_t handle, bool headerOnly,
                                 CabinetDirectory& directory);

// Whether next, read from the file named as previous names its successor,
// is that successor: of the same set (setID), numbered one further, naming
// a predecessor, and going on with previous's last folder exactly when that
// folder goes on. A refusal names the cabinet, which then is missing from
// its set or belongs to another.
ReadOutcome CheckNextInSet(const CabinetDirectory& previous, const CabinetDirectory& next);

}  // namespace platform::cabinet
