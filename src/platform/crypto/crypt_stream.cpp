/*
 * Encrypts and decrypts a stream chunk by chunk with libsodium's secretstream. One state runs
 * through all chunks of a stream, so they can be opened only in the order they were sealed, and
 * the header bytes are bound to the first. EncryptStream detects the end by a short read and tags
 * that chunk final; DecryptStream accepts the stream only if that tag arrives and nothing follows
 * it. Both loops then pass the result to the sink and ask the progress callback whether to go on.
 */
#include "platform/crypto/crypt_stream.h"

#include <sodium.h>

#include <string>
#include <utility>
#include <vector>

namespace platform::crypto {

namespace {

// What sealing adds to each chunk: 17 bytes, so 1,048,576 plain bytes become 1,048,593.
constexpr std::size_t TagSize = crypto_secretstream_xchacha20poly1305_ABYTES;
constexpr std::uint8_t MessageTag = crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
constexpr std::uint8_t FinalTag = crypto_secretstream_xchacha20poly1305_TAG_FINAL;
static_assert(StreamHeaderSize == crypto_secretstream_xchacha20poly1305_HEADERBYTES);

// The secretstream state holds key material: wiped on every way out.
class StreamState {
public:
    StreamState() = default;
    // Not copyable, so no second copy of the key material is left for another destructor to wipe.
    StreamState(const StreamState&) = delete;
    StreamState& operator=(const StreamState&) = delete;
    ~StreamState() { sodium_memzero(&state_, sizeof state_); }

    crypto_secretstream_xchacha20poly1305_state* Get() { return &state_; }

private:
    crypto_secretstream_xchacha20poly1305_state state_{};
};

constexpr char kWrongPassword[] = "wrong password or damaged header";

std::string ChunkName(std::uint64_t index) {
    return "chunk " + std::to_string(index);
}

// Nothing may follow the final chunk.
bool AtEnd(ByteSource& source) {
    std::uint8_t probe = 0;
    // Only a successful read of zero bytes counts as the end; a failed read answers false too.
    const auto got = source.Read(std::span(&probe, 1));
    return got && *got == 0;
}

}  // namespace

bool EncryptStream(ByteSource& source, ByteSink& sink, const StreamKey& key, CryptHeader header,
                   const ChunkProgress& progress, Refusal* refusal) {
    // With a chunk size of 0 no read could ever be shorter than the buffer, and the loop below
    // would never meet its last chunk.
    if (header.chunkSize == 0 || header.chunkSize > MaxChunkSize)
        return Refuse(refusal, CryptFailure::Other,
                      "chunk size " + std::to_string(header.chunkSize) + " is not allowed");
    if (sodium_init() < 0)
        return Refuse(refusal, CryptFailure::Other, "the cipher library cannot start");
    StreamState state;
    // Fills header.streamHeader with fresh random bytes, so it has to run before the header is
    // serialized. The header was passed by value; the caller's copy does not change.
    crypto_secretstream_xchacha20poly1305_init_push(state.Get(), header.streamHeader.data(), key.Data());
    const HeaderBytes headerBytes = SerializeHeader(header);
    if (!sink.Write(headerBytes))
        return Refuse(refusal, CryptFailure::Other, "the destination cannot be written");

    std::vector<std::uint8_t> plain(header.chunkSize);
    std::vector<std::uint8_t> cipher(header.chunkSize + TagSize);
    std::uint64_t consumed = 0;
    bool first = true;
    for (std::uint64_t index = 0;; ++index) {
        const auto got = source.Read(plain);
        if (!got)
            return Refuse(refusal, CryptFailure::Other, "the source cannot be read");
        // A full read never ends the stream, even when the source is used up. With 1 MiB chunks, a
        // 2 MiB source gives two full chunks and then an empty final one. This relies on Read
        // filling the buffer except at the end of the source.
        const bool last = *got < plain.size();
        unsigned long long cipherLength = 0;
        crypto_secretstream_xchacha20poly1305_push(state.Get(), cipher.data(), &cipherLength, plain.data(), *got,
                                                   first ? headerBytes.data() : nullptr, first ? headerBytes.size() : 0,
                                                   last ? FinalTag : MessageTag);
        first = false;
        if (!sink.Write(std::span(cipher.data(), cipherLength)))
            return Refuse(refusal, CryptFailure::Other, "the destination cannot be written");
        consumed += *got;
        // Asked after the final chunk as well, so a stop at that point still makes the whole run
        // fail.
        if (progress && !progress(consumed))
            return Refuse(refusal, CryptFailure::Stopped, "stopped after " + ChunkName(index));
        if (last)
            return true;
    }
}

bool DecryptStream(ByteSource& source, ByteSink& sink, const StreamKey& key, const HeaderBytes& headerBytes,
                   const ChunkProgress& progress, Refusal* refusal) {
    std::string malformed;
    // Parsed before the buffers exist, since their size comes from the header.
    const auto header = ParseHeader(headerBytes, &malformed);
    if (!header)
        return Refuse(refusal, CryptFailure::Damaged, malformed);
    if (sodium_init() < 0)
        return Refuse(refusal, CryptFailure::Other, "the cipher library cannot start");
    StreamState state;
    // Does not test the key: a wrong one shows only when the first chunk is pulled.
    if (crypto_secretstream_xchacha20poly1305_init_pull(state.Get(), header->streamHeader.data(), key.Data()) != 0)
        return Refuse(refusal, CryptFailure::WrongPassword, kWrongPassword);

    // One read takes exactly one sealed chunk, plain size plus tag, which keeps the loop in step
    // with the chunk borders.
    std::vector<std::uint8_t> cipher(header->chunkSize + TagSize);
    std::vector<std::uint8_t> plain(header->chunkSize);
    std::uint64_t consumed = 0;
    for (std::uint64_t index = 0;; ++index) {
        const bool first = index == 0;
        const auto got = source.Read(cipher);
        if (!got)
            return Refuse(refusal, CryptFailure::Other, "the source cannot be read");
        // An end before the final chunk means the file was cut short.
        if (*got < TagSize)
            return Refuse(refusal, CryptFailure::Damaged, "cut short before the end of " + ChunkName(index));
        unsigned long long plainLength = 0;
        std::uint8_t tag = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(state.Get(), plain.data(), &plainLength, &tag, cipher.data(),
                                                       *got, first ? headerBytes.data() : nullptr,
                                                       first ? headerBytes.size() : 0) != 0) {
            // Nothing tells a wrong key from a changed first chunk; a wrong
            // password is by far the likelier.
            if (first)
                return Refuse(refusal, CryptFailure::WrongPassword, kWrongPassword);
            // Stray bytes after a short final chunk land in the same read and spoil its
            // authentication: 100 plain bytes are sealed as 117, and 5 more make a read of 122.
            // Hence the longer wording when the read was not full.
            return Refuse(
                refusal, CryptFailure::Damaged,
                ChunkName(index) + (*got < cipher.size()
                                        ? " does not authenticate (changed, cut short or followed by stray bytes)"
                                        : " does not authenticate"));
        }
        const bool last = tag == FinalTag;
        if (!last && tag != MessageTag)
            return Refuse(refusal, CryptFailure::Damaged, ChunkName(index) + " has an unknown tag");
        // EncryptStream gives the message tag to full chunks only, so a short one without the
        // final tag is refused even though it authenticates.
        if (!last && *got < cipher.size())
            return Refuse(refusal, CryptFailure::Damaged, "cut short after " + ChunkName(index));
        // Checked before the write, so the last plain bytes are held back when something follows
        // them.
        if (last && !AtEnd(source))
            return Refuse(refusal, CryptFailure::Damaged, "bytes after the final chunk, " + ChunkName(index));
        if (!sink.Write(std::span(plain.data(), plainLength)))
            return Refuse(refusal, CryptFailure::Other, "the destination cannot be written");
        // Counts sealed bytes, tags included but the header not, whereas EncryptStream counts
        // plain bytes.
        consumed += *got;
        if (progress && !progress(consumed))
            return Refuse(refusal, CryptFailure::Stopped, "stopped after " + ChunkName(index));
        if (last)
            return true;
    }
}

}  // namespace platform::crypto
