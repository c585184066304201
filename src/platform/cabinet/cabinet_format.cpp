#include "platform/cabinet/cabinet_format.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace platform::cabinet_format {

bool HasCabinetSignature(std::span<const unsigned char> bytes) {
    return bytes.size() >= kSignature.size() && std::equal(kSignature.begin(), kSignature.end(), bytes.begin());
}

namespace {

std::uint64_t ReadU64(const unsigned char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint64_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    return ReadU32(p) | (static_cast<std::uint64_t>(ReadU32(p + 4)) << 32);
}

// XOR of little-endian 32-bit words; a tail of one to three bytes is packed
// with its first byte highest. Eight bytes at a time: the two halves of the
// 64-bit XOR are the XORs of the even and the odd words.
std::uint32_t FoldChecksum(const unsigned char* data, std::size_t size, std::uint32_t seed) {
    std::uint64_t pairs = 0;
    for (; size >= 8; data += 8, size -= 8)
        pairs ^= ReadU64(data);
    std::uint32_t sum = seed ^ static_cast<std::uint32_t>(pairs) ^ static_cast<std::uint32_t>(pairs >> 32);
    if (size >= 4) {
        sum ^= ReadU32(data);
        data += 4;
        size -= 4;
    }
    std::uint32_t tail = 0;
    switch (size) {
    case 3: tail |= static_cast<std::uint32_t>(*data++) << 16; [[fallthrough]];
    case 2: tail |= static_cast<std::uint32_t>(*data++) << 8; [[fallthrough]];
    case 1: tail |= *data; break;
    default: break;
    }
    return sum ^ tail;
}

}  // namespace

std::uint32_t DataBlockChecksum(const unsigned char* data, std::size_t dataSize, std::uint16_t compressedSize,
                                std::uint16_t uncompressedSize) {
    unsigned char sizes[4];
    WriteU16(sizes, compressedSize);
    WriteU16(sizes + 2, uncompressedSize);
    return FoldChecksum(sizes, 4, FoldChecksum(data, dataSize, 0));
}

}  // namespace platform::cabinet_format
