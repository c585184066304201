#pragma once

#include "platform/crypto/crypt_header.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace platform::crypto {

// The secretstream key; wiped when it goes out of scope.
class StreamKey {
public:
    static constexpr std::size_t Size = 32;

    StreamKey() = default;
    StreamKey(const StreamKey&) = delete;
    StreamKey& operator=(const StreamKey&) = delete;
    ~StreamKey();

    std::uint8_t* Data() { return bytes_.data(); }
    const std::uint8_t* Data() const { return bytes_.data(); }

private:
    std::array<std::uint8_t, Size> bytes_{};
};

// Argon2id over the password with the header's salt and limits. False when the
// derivation cannot run (the memory it asks for cannot be had).
bool DeriveStreamKey(std::string_view password, const CryptHeader& header, StreamKey& key);

}  // namespace platform::crypto
