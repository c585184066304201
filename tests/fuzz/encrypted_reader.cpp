// The reader of encrypted archives over hostile bytes. Key derivation is left
// out (a fixed key), so every run reaches the header checks and the chunk
// reader at once.
//
// First byte even: the rest is taken as a whole encrypted file.
// First byte odd: the rest is plain data that is encrypted with a small chunk
// size, must come back unchanged, and must be refused once one byte of the
// result is changed or the result is cut short at a point the input picks.

#include "platform/crypto/crypt_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace platform::crypto;

class MemorySource : public ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override {
        const std::size_t count = std::min(buffer.size(), size_ - position_);
        std::memcpy(buffer.data(), data_ + position_, count);
        position_ += count;
        return count;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

class MemorySink : public ByteSink {
public:
    bool Write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::vector<std::uint8_t> bytes_;
};

struct FixedKey : StreamKey {
    FixedKey() { std::memset(Data(), 0x42, Size); }
};
const FixedKey fixedKey;

bool Decrypt(const std::vector<std::uint8_t>& sealed, std::vector<std::uint8_t>& plain) {
    if (sealed.size() < HeaderSize)
        return false;
    HeaderBytes headerBytes;
    std::copy_n(sealed.begin(), HeaderSize, headerBytes.begin());
    MemorySource body(sealed.data() + HeaderSize, sealed.size() - HeaderSize);
    MemorySink sink;
    platform::crypto::Refusal refusal;
    const bool opened = DecryptStream(body, sink, fixedKey, headerBytes, nullptr, &refusal);
    // Every refusal says which check failed.
    if (!opened && (refusal.why.empty() || refusal.kind == platform::CryptFailure::None))
        std::abort();
    plain = std::move(sink.bytes_);
    return opened;
}

void HostileFile(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> plain;
    Decrypt(std::vector<std::uint8_t>(data, data + size), plain);
    // Nothing can come out that is longer than what went in.
    if (plain.size() > size)
        std::abort();
}

void RoundTrip(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return;
    CryptHeader header;
    header.chunkSize = 1 + data[0] % 64;
    const std::uint16_t damageAt = static_cast<std::uint16_t>(data[1] | data[2] << 8);
    data += 3;
    size -= 3;

    MemorySource source(data, size);
    MemorySink sealed;
    if (!EncryptStream(source, sealed, fixedKey, header, nullptr))
        std::abort();
    std::vector<std::uint8_t> plain;
    if (!Decrypt(sealed.bytes_, plain) || plain != std::vector<std::uint8_t>(data, data + size))
        std::abort();

    std::vector<std::uint8_t> changed = sealed.bytes_;
    changed[damageAt % changed.size()] ^= 0x80;
    if (Decrypt(changed, plain))
        std::abort();

    std::vector<std::uint8_t> cut(sealed.bytes_.begin(), sealed.bytes_.begin() + damageAt % sealed.bytes_.size());
    if (Decrypt(cut, plain))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] & 1)
        RoundTrip(data + 1, size - 1);
    else
        HostileFile(data + 1, size - 1);
    return 0;
}
