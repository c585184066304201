#pragma once

// The on-disk layout of a Microsoft Cabinet file: header (CFHEADER), folder
// entries (CFFOLDER), file entries (CFFILE) and data blocks (CFDATA), all
// little-endian.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::cabinet_format {

// The signature, the first bytes of every cabinet.
constexpr std::array<unsigned char, 4> kSignature = {'M', 'S', 'C', 'F'};
constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kReserveFieldsSize = 4;  // cbCFHeader, cbCFFolder, cbCFData
constexpr std::size_t kFolderSize = 8;
constexpr std::size_t kFileSize = 16;
constexpr std::size_t kDataHeaderSize = 8;

// Offsets inside the header.
constexpr std::size_t kOffsetCabinetSize = 8;
constexpr std::size_t kOffsetFilesStart = 16;
constexpr std::size_t kOffsetVersionMinor = 24;
constexpr std::size_t kOffsetVersionMajor = 25;
constexpr std::size_t kOffsetFolderCount = 26;
constexpr std::size_t kOffsetFileCount = 28;
constexpr std::size_t kOffsetFlags = 30;
constexpr std::size_t kOffsetSetId = 32;
constexpr std::size_t kOffsetCabinetIndex = 34;

// Offsets inside the reserve sizes that follow the header when
// kFlagReservePresent is set.
constexpr std::size_t kReserveOffsetHeader = 0;  // cbCFHeader, 2 bytes
constexpr std::size_t kReserveOffsetFolder = 2;  // cbCFFolder, 1 byte
constexpr std::size_t kReserveOffsetData = 3;    // cbCFData, 1 byte

// Offsets inside a folder entry; its reserve follows at kFolderSize.
constexpr std::size_t kFolderOffsetDataStart = 0;    // coffCabStart
constexpr std::size_t kFolderOffsetBlockCount = 4;   // cCFData
constexpr std::size_t kFolderOffsetCompression = 6;  // typeCompress

// Offsets inside a file entry; its name follows at kFileSize.
constexpr std::size_t kFileOffsetSize = 0;         // cbFile
constexpr std::size_t kFileOffsetFolderStart = 4;  // uoffFolderStart
constexpr std::size_t kFileOffsetFolderIndex = 8;  // iFolder
constexpr std::size_t kFileOffsetDate = 10;        // date
constexpr std::size_t kFileOffsetTime = 12;        // time
constexpr std::size_t kFileOffsetAttributes = 14;  // attribs

// Offsets inside a data block's header; its reserve and then its data follow
// at kDataHeaderSize.
constexpr std::size_t kDataOffsetChecksum = 0;          // csum
constexpr std::size_t kDataOffsetCompressedSize = 4;    // cbData
constexpr std::size_t kDataOffsetUncompressedSize = 6;  // cbUncomp

static_assert(kReserveOffsetData + 1 == kReserveFieldsSize);
static_assert(kFolderOffsetCompression + 2 == kFolderSize);
static_assert(kFileOffsetAttributes + 2 == kFileSize);
static_assert(kDataOffsetUncompressedSize + 2 == kDataHeaderSize);

constexpr std::uint8_t kVersionMinor = 3;
constexpr std::uint8_t kVersionMajor = 1;

constexpr std::uint16_t kFlagPreviousCabinet = 0x0001;
constexpr std::uint16_t kFlagNextCabinet = 0x0002;
constexpr std::uint16_t kFlagReservePresent = 0x0004;

constexpr unsigned kMaxHeaderReserve = 60000;
constexpr unsigned kMaxFolderReserve = 255;
constexpr unsigned kMaxDataReserve = 255;

// iFolder values of a file whose data crosses a cabinet boundary.
constexpr std::uint16_t kContinuedFromPrevious = 0xFFFD;
constexpr std::uint16_t kContinuedToNext = 0xFFFE;
constexpr std::uint16_t kContinuedPreviousAndNext = 0xFFFF;

// Whether a file entry's folder index says its data began in the cabinet
// before, or goes on in the one after.
constexpr bool BegunInPreviousCabinet(std::uint16_t folderIndex) {
    return folderIndex == kContinuedFromPrevious || folderIndex == kContinuedPreviousAndNext;
}
constexpr bool GoesOnInNextCabinet(std::uint16_t folderIndex) {
    return folderIndex == kContinuedToNext || folderIndex == kContinuedPreviousAndNext;
}

// Longest stored name or cabinet/disk name, without its terminating zero.
constexpr std::size_t kMaxNameLength = 255;

// A compressed block may be somewhat larger than its 32 KiB of data; other
// writers allow up to 6 KiB more, and so does the reader.
constexpr std::size_t kMaxCompressedBlock = 32768 + 6144;
constexpr std::size_t kMaxUncompressedBlock = 32768;

// True when bytes begin with the cabinet signature.
bool HasCabinetSignature(std::span<const unsigned char> bytes);

// An MSZIP block's data is this "CK" signature followed by raw deflate data.
constexpr std::size_t kMsZipSignatureSize = 2;

inline std::uint16_t ReadU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t ReadU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void WriteU16(unsigned char* p, std::uint16_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void WriteU32(unsigned char* p, std::uint32_t value) {
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
    p[2] = static_cast<unsigned char>(value >> 16);
    p[3] = static_cast<unsigned char>(value >> 24);
}

// The checksum of one data block, over its data and then its two size fields.
std::uint32_t DataBlockChecksum(const unsigned char* data, std::size_t dataSize, std::uint16_t compressedSize,
                                std::uint16_t uncompressedSize);

}  // namespace platform::cabinet_format
