#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::crypto {

// Where the chunk cipher reads from and writes to, so that it runs the same
// over files and over memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills buffer as far as the data goes: fewer bytes than asked only at the
    // end of the data. Nothing on a read error.
    virtual std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

}  // namespace platform::crypto
