/*
 * Converts a CryptHeader to the fixed 66 bytes at the front of an encrypted file and back.
 * SerializeHeader places the fields without checking them; ParseHeader tests length, signature,
 * version and algorithm before it reads the numbers, then holds those to the limits declared with
 * the struct. Both go through the same offsets and byte-order helpers, so a change to one side
 * must be made to the other.
 */
#include "platform/crypto/crypt_header.h"

#include <algorithm>
#include <utility>

namespace platform::crypto {

namespace {

constexpr std::array<std::uint8_t, 8> Magic = {'Q', 'V', 'X', 'C', 'R', 'Y', 'P', 'T'};

// Each offset is the previous one plus that field's width, e.g. 22 + 4 = 26 for the salt and 26 +
// 16 = 42 for the stream header. The assertion below checks only the end, 42 + 24 = 66, so a shift
// between inner fields would go unnoticed by the build.
constexpr std::size_t VersionOffset = 8;
constexpr std::size_t AlgorithmOffset = 9;
constexpr std::size_t OpsLimitOffset = 10;
constexpr std::size_t MemLimitOffset = 14;
constexpr std::size_t ChunkSizeOffset = 22;
constexpr std::size_t SaltOffset = 26;
constexpr std::size_t StreamHeaderOffset = 42;
static_assert(StreamHeaderOffset + StreamHeaderSize == HeaderSize);

// Shifts the value instead of copying its memory, so the bytes come out the same on any host:
// 0x00100000 is stored as 00 00 10 00.
template <typename Unsigned>
void PutLittleEndian(std::uint8_t* out, Unsigned value) {
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

template <typename Unsigned>
Unsigned GetLittleEndian(const std::uint8_t* in) {
    Unsigned value = 0;
    // The cast comes before the shift because a bare byte is promoted to int, too narrow for the
    // shifts up to 56 that the 8-byte memory limit needs.
    for (std::size_t i = 0; i < sizeof(Unsigned); ++i)
        value |= static_cast<Unsigned>(in[i]) << (8 * i);
    return value;
}

}  // namespace

HeaderBytes SerializeHeader(const CryptHeader& header) {
    HeaderBytes bytes{};
    std::copy(Magic.begin(), Magic.end(), bytes.begin());
    bytes[VersionOffset] = FormatVersion;
    bytes[AlgorithmOffset] = header.algorithm;
    PutLittleEndian(bytes.data() + OpsLimitOffset, header.opsLimit);
    PutLittleEndian(bytes.data() + MemLimitOffset, header.memLimit);
    PutLittleEndian(bytes.data() + ChunkSizeOffset, header.chunkSize);
    std::copy(header.salt.begin(), header.salt.end(), bytes.begin() + SaltOffset);
    std::copy(header.streamHeader.begin(), header.streamHeader.end(), bytes.begin() + StreamHeaderOffset);
    return bytes;
}

bool HasEncryptedSignature(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= Magic.size() && std::equal(Magic.begin(), Magic.end(), bytes.begin());
}

std::optional<CryptHeader> ParseHeader(std::span<const std::uint8_t> bytes, std::string* refusal) {
    auto refuse = [refusal](std::string why) -> std::optional<CryptHeader> {
        if (refusal)
            *refusal = std::move(why);
        return std::nullopt;
    };
    // Must stay first: the reads below use fixed offsets and rely on this length. Bytes beyond the
    // header are ignored.
    if (bytes.size() < HeaderSize)
        return refuse("shorter than the " + std::to_string(HeaderSize) + "-byte header");
    if (!HasEncryptedSignature(bytes))
        return refuse("not an encrypted archive (no QVXCRYPT signature)");
    if (bytes[VersionOffset] != FormatVersion)
        return refuse("format version " + std::to_string(bytes[VersionOffset]) + " is not supported");
    if (bytes[AlgorithmOffset] != Argon2id13)
        return refuse("key derivation algorithm " + std::to_string(bytes[AlgorithmOffset]) + " is not supported");

    CryptHeader header;
    header.algorithm = bytes[AlgorithmOffset];
    header.opsLimit = GetLittleEndian<std::uint32_t>(bytes.data() + OpsLimitOffset);
    header.memLimit = GetLittleEndian<std::uint64_t>(bytes.data() + MemLimitOffset);
    header.chunkSize = GetLittleEndian<std::uint32_t>(bytes.data() + ChunkSizeOffset);
    if (header.opsLimit < MinOpsLimit || header.opsLimit > MaxOpsLimit)
        return refuse("key derivation operations limit " + std::to_string(header.opsLimit) + " outside " +
                      std::to_string(MinOpsLimit) + " to " + std::to_string(MaxOpsLimit));
    if (header.memLimit < MinMemLimit || header.memLimit > MaxMemLimit)
        return refuse("key derivation memory limit " + std::to_string(header.memLimit) + " outside " +
                      std::to_string(MinMemLimit) + " to " + std::to_string(MaxMemLimit));
    // DecryptStream sizes its two buffers from this value, so it is bounded here, before anything
    // is allocated.
    if (header.chunkSize == 0 || header.chunkSize > MaxChunkSize)
        return refuse("chunk size " + std::to_string(header.chunkSize) + " outside 1 to " +
                      std::to_string(MaxChunkSize));
    std::copy_n(bytes.begin() + SaltOffset, SaltSize, header.salt.begin());
    std::copy_n(bytes.begin() + StreamHeaderOffset, StreamHeaderSize, header.streamHeader.begin());
    return header;
}

}  // namespace platform::crypto
