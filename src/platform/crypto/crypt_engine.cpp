#include "platform/crypto/crypt_engine.h"

#include "platform/crypto/crypt_stream.h"
#include "platform/crypto/file_streams.h"
#include "platform/crypto/write_behind_sink.h"

#include <sodium.h>

#include <atomic>
#include <cstring>

namespace platform {

namespace {

using namespace crypto;

constinit std::atomic<CryptProgressCallback> progressCallback{nullptr};
constinit std::atomic<std::int32_t> progressScale{100};

// Turns bytes consumed out of total into a position on the registered scale
// and asks the callback whether to go on.
class ProgressReport {
public:
    ProgressReport(std::uint64_t total, std::uint64_t alreadyConsumed)
        : callback_(progressCallback.load()), scale_(progressScale.load()),
          total_(total), alreadyConsumed_(alreadyConsumed)
    {
    }

    bool operator()(std::uint64_t consumed) const
    {
        if (!callback_)
            return true;
        const std::uint64_t done = alreadyConsumed_ + consumed;
        std::int32_t position = scale_;
        if (done < total_)
            position = static_cast<std::int32_t>(static_cast<unsigned __int128>(done) * static_cast<unsigned>(scale_) / total_);
        return callback_(scale_, position) != 0;
    }

private:
    CryptProgressCallback callback_;
    std::int32_t scale_;
    std::uint64_t total_;
    std::uint64_t alreadyConsumed_;
};

bool UsableArguments(const char* source, const char* destination, const char* password)
{
    return source && *source && destination && *destination && password && *password
           && sodium_init() >= 0;
}

}  // namespace

void CryptSetCallbackProgress(CryptProgressCallback callback, std::int32_t scale)
{
    progressScale.store(scale >= 1 ? scale : 100);
    progressCallback.store(callback);
}

std::int32_t CryptEncryptFile(const char* source, const char* destination, const char* password)
{
    if (!UsableArguments(source, destination, password))
        return 0;
    FileSource input(source);
    if (!input.IsOpen())
        return 0;

    ReplacingFileSink output(destination);
    if (!output.IsOpen())
        return 0;

    CryptHeader header;
    randombytes_buf(header.salt.data(), header.salt.size());
    StreamKey key;
    if (!DeriveStreamKey(std::string_view(password, std::strlen(password)), header, key))
        return 0;
    WriteBehindSink writer(output);
    if (!EncryptStream(input, writer, key, header, ProgressReport(input.Size(), 0)) || !writer.Finish())
        return 0;
    return output.Commit() ? 1 : 0;
}

std::int32_t CryptDecryptFile(const char* source, const char* destination, const char* password)
{
    if (!UsableArguments(source, destination, password))
        return 0;
    FileSource input(source);
    if (!input.IsOpen())
        return 0;

    HeaderBytes headerBytes{};
    const auto got = input.Read(headerBytes);
    if (!got || *got != headerBytes.size())
        return 0;
    const auto header = ParseHeader(headerBytes);
    if (!header)
        return 0;
    ReplacingFileSink output(destination);
    if (!output.IsOpen())
        return 0;

    StreamKey key;
    if (!DeriveStreamKey(std::string_view(password, std::strlen(password)), *header, key))
        return 0;
    WriteBehindSink writer(output);
    if (!DecryptStream(input, writer, key, headerBytes, ProgressReport(input.Size(), headerBytes.size()))
        || !writer.Finish())
        return 0;
    return output.Commit() ? 1 : 0;
}

}  // namespace platform
