#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet_format {

namespace {

// XOR of little-endian 32-bit words; a tail of one to three bytes is packed
// with its first byte highest.
std::uint32_t FoldChecksum(const unsigned char* data, std::size_t size, std::uint32_t seed)
{
    std::uint32_t sum = seed;
    std::size_t words = size / 4;
    for (std::size_t i = 0; i < words; ++i, data += 4)
        sum ^= ReadU32(data);
    std::uint32_t tail = 0;
    switch (size % 4) {
    case 3:
        tail |= static_cast<std::uint32_t>(*data++) << 16;
        [[fallthrough]];
    case 2:
        tail |= static_cast<std::uint32_t>(*data++) << 8;
        [[fallthrough]];
    case 1:
        tail |= *data;
        break;
    default:
        break;
    }
    return sum ^ tail;
}

}  // namespace

std::uint32_t DataBlockChecksum(const unsigned char* data, std::size_t dataSize, std::uint16_t compressedSize,
                                std::uint16_t uncompressedSize)
{
    unsigned char sizes[4];
    WriteU16(sizes, compressedSize);
    WriteU16(sizes + 2, uncompressedSize);
    return FoldChecksum(sizes, 4, FoldChecksum(data, dataSize, 0));
}

}  // namespace platform::cabinet_format
