#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform::crypto {

// Layout of an encrypted file: this header, then the payload as a sequence of
// secretstream chunks. Every chunk but the last holds ChunkSize plain bytes;
// the last holds fewer (possibly none) and carries the final tag. The header
// bytes are the additional data of the first chunk, so a changed header byte
// fails authentication even where it does not change the key.
//
//   offset  size  field
//        0     8  magic "QVXCRYPT"
//        8     1  format version (1)
//        9     1  key-derivation algorithm (Argon2id 1.3)
//       10     4  key-derivation operations limit, little-endian
//       14     8  key-derivation memory limit in bytes, little-endian
//       22     4  plain bytes per chunk, little-endian
//       26    16  key-derivation salt
//       42    24  secretstream header
inline constexpr std::size_t HeaderSize = 66;
inline constexpr std::size_t SaltSize = 16;
inline constexpr std::size_t StreamHeaderSize = 24;
inline constexpr std::uint8_t FormatVersion = 1;
inline constexpr std::uint8_t Argon2id13 = 2;

// What a file written today uses: about a tenth of a second of key derivation.
inline constexpr std::uint32_t DefaultOpsLimit = 2;
inline constexpr std::uint64_t DefaultMemLimit = 64ull << 20;
inline constexpr std::uint32_t DefaultChunkSize = 1u << 20;

// What a file read may ask for. A header is outside input: these bounds keep a
// hostile one from making us allocate gigabytes or derive a key for minutes.
inline constexpr std::uint32_t MinOpsLimit = 1;
inline constexpr std::uint32_t MaxOpsLimit = 8;
inline constexpr std::uint64_t MinMemLimit = 8u << 10;
inline constexpr std::uint64_t MaxMemLimit = 256ull << 20;
inline constexpr std::uint32_t MaxChunkSize = 8u << 20;

struct CryptHeader {
    std::uint8_t algorithm = Argon2id13;
    std::uint32_t opsLimit = DefaultOpsLimit;
    std::uint64_t memLimit = DefaultMemLimit;
    std::uint32_t chunkSize = DefaultChunkSize;
    std::array<std::uint8_t, SaltSize> salt{};
    std::array<std::uint8_t, StreamHeaderSize> streamHeader{};
};

using HeaderBytes = std::array<std::uint8_t, HeaderSize>;

HeaderBytes SerializeHeader(const CryptHeader& header);

// True when bytes begin with the magic of an encrypted file.
bool HasEncryptedSignature(std::span<const std::uint8_t> bytes);

// The header at the start of bytes, or nothing when the bytes are not one of
// ours or ask for parameters outside the bounds above; then why, in words,
// goes to refusal when given.
std::optional<CryptHeader> ParseHeader(std::span<const std::uint8_t> bytes, std::string* refusal = nullptr);

}  // namespace platform::crypto
