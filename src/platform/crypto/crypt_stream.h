#pragma once

#include "platform/crypto/byte_stream.h"
#include "platform/crypto/crypt_failure.h"
#include "platform/crypto/crypt_header.h"
#include "platform/crypto/stream_key.h"

#include <cstdint>
#include <functional>
#include <string>

namespace platform::crypto {

// Told after each chunk how many bytes of the source have been consumed so
// far; answering false stops the work, which then counts as failed.
using ChunkProgress = std::function<bool(std::uint64_t consumed)>;

// Both say why they failed, its kind and in words, through refusal when it is given.

// Writes the header (its stream header filled in here) and then the source in
// chunks of header.chunkSize, the last one tagged final. At most two chunks
// are held in memory whatever the source's size.
bool EncryptStream(ByteSource& source, ByteSink& sink, const StreamKey& key, CryptHeader header,
                   const ChunkProgress& progress, Refusal* refusal = nullptr);

// Reads the chunks that follow headerBytes in source (already read past the
// header) and writes the plain bytes. Fails on any chunk that does not
// authenticate, on a stream that ends without its final chunk and on bytes
// after the final chunk. The sink may hold part of the data after a failure.
// Chunks are counted from 0; a first chunk that does not authenticate means
// a wrong password or a damaged header, which nothing can tell apart: it is
// refused as WrongPassword, a later one as Damaged.
bool DecryptStream(ByteSource& source, ByteSink& sink, const StreamKey& key, const HeaderBytes& headerBytes,
                   const ChunkProgress& progress, Refusal* refusal = nullptr);

}  // namespace platform::crypto
