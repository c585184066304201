#include "platform/crypto/crypt_stream.h"

#include <sodium.h>

#include <vector>

namespace platform::crypto {

namespace {

constexpr std::size_t TagSize = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr std::uint8_t MessageTag = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr std::uint8_t FinalTag = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
static_assert(StreamHeaderSize == crypto_secretstream_xchacha20poly1305_HEADERBYTES);

// The secretstream state holds key material: wiped on every way out.
class StreamState {
public:
    StreamState() = default;
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;
    ~StreamState() { sodium_memzero(&state_, sizeof state_); }

    crypto_secretstream_xchacha20poly1305_state* Get() { return &state_; }

private:
    crypto_secretstream_xchacha20poly1305_state state_{};
};

// Nothing may follow the final chunk.
bool AtEnd(ByteSource& source)
{
    std::uint8_t probe = 0;
    const auto got = source.Read(std::span(&probe, 1));
    return got && *got == 0;
}

}  // namespace

bool EncryptStream(ByteSource& source, ByteSink& sink, const StreamKey& key,
                   CryptHeader header, const ChunkProgress& progress)
{
    if (header.chunkSize == 0 || header.chunkSize > MaxChunkSize || sodium_init() < 0)
        return false;
    StreamState state;
    crypto_secretstream_xchacha20poly1305_init_push(state.Get(), header.streamHeader.data(), key.Data());
    const HeaderBytes headerBytes = SerializeHeader(header);
    if (!sink.Write(headerBytes))
        return false;

    std::vector<std::uint8_t> plain(header.chunkSize);
    std::vector<std::uint8_t> cipher(header.chunkSize + TagSize);
    std::uint64_t consumed = 0;
    bool first = true;
    for (;;) {
        const auto got = source.Read(plain);
        if (!got)
            return false;
        const bool last = *got < plain.size();
        unsigned long long cipherLength = 0;
        crypto_secretstream_xchacha20poly1305_push(
            state.Get(), cipher.data(), &cipherLength, plain.data(), *got,
            first ? headerBytes.data() : nullptr, first ? headerBytes.size() : 0,
            last ? FinalTag : MessageTag);
        first = false;
        if (!sink.Write(std::span(cipher.data(), cipherLength)))
            return false;
        consumed += *got;
        if (progress && !progress(consumed))
            return false;
        if (last)
            return true;
    }
}

bool DecryptStream(ByteSource& source, ByteSink& sink, const StreamKey& key,
                   const HeaderBytes& headerBytes, const ChunkProgress& progress)
{
    const auto header = ParseHeader(headerBytes);
    if (!header || sodium_init() < 0)
        return false;
    StreamState state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(state.Get(), header->streamHeader.data(), key.Data()) != 0)
        return false;

    std::vector<std::uint8_t> cipher(header->chunkSize + TagSize);
    std::vector<std::uint8_t> plain(header->chunkSize);
    std::uint64_t consumed = 0;
    bool first = true;
    for (;;) {
        const auto got = source.Read(cipher);
        // An end before the final chunk means the file was cut short.
        if (!got || *got < TagSize)
            return false;
        unsigned long long plainLength = 0;
        std::uint8_t tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(
                state.Get(), plain.data(), &plainLength, &tag, cipher.data(), *got,
                first ? headerBytes.data() : nullptr, first ? headerBytes.size() : 0) != 0)
            return false;
        first = false;
        const bool last = tag == FinalTag;
        if (!last && (tag != MessageTag || *got < cipher.size()))
            return false;
        if (last && !AtEnd(source))
            return false;
        if (!sink.Write(std::span(plain.data(), plainLength)))
            return false;
        consumed += *got;
        if (progress && !progress(consumed))
            return false;
        if (last)
            return true;
    }
}

}  // namespace platform::crypto
