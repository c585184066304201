/*
 * Encrypts or decrypts one file into another under a password. Both entry points check their
 * arguments, open the source, derive a key and stream through a WriteBehindSink into a
 * ReplacingFileSink, then leave the ending to Complete. They return 1 on success and 0 on failure,
 * with the reason kept per thread for CryptLastError and CryptLastFailure. The progress callback
 * and its scale are shared by the whole process.
 */
#include "platform/crypto/crypt_engine.h"

#include "platform/crypto/crypt_stream.h"
#include "platform/crypto/file_streams.h"
#include "platform/crypto/write_behind_sink.h"

#include <sodium.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace platform {

namespace {

using namespace crypto;

constinit std::atomic<CryptProgressCallback> progressCallback{nullptr};
constinit std::atomic<std::int32_t> progressScale{100};
// Kept per thread, so runs on different threads do not overwrite each other's reason; it has to be
// asked for on the thread that made the call.
thread_local std::string lastError;
thread_local CryptFailure lastFailure = CryptFailure::None;

// Returns the failure result itself, so a caller can record the reason and leave in one statement.
std::int32_t Refuse(std::string why, CryptFailure kind = CryptFailure::Other) {
    lastError = std::move(why);
    lastFailure = kind;
    return 0;
}

std::int32_t Refuse(const Refusal& refusal) {
    return Refuse(refusal.why, refusal.kind);
}

void ClearLastFailure() {
    lastError.clear();
    lastFailure = CryptFailure::None;
}

std::string WithSystemError(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Why a source could not be opened; errno is the open's, when it failed.
std::string SourceFailure(const char* source, int error) {
    // The error_code overloads do not throw. A path that cannot be examined falls through to the
    // message built from the open's errno.
    std::error_code status;
    if (std::filesystem::exists(source, status) && !std::filesystem::is_regular_file(source, status))
        return "the source is not a regular file";
    return WithSystemError("the source cannot be opened", error);
}

// Turns bytes consumed out of total into a position on the registered scale
// and asks the callback whether to go on.
class ProgressReport {
public:
    ProgressReport(std::uint64_t total, std::uint64_t alreadyConsumed)
        : callback_(progressCallback.load()),
          scale_(progressScale.load()),
          total_(total),
          alreadyConsumed_(alreadyConsumed) {}

    // Rounds down, so the full scale is reported only once everything is consumed: on a scale of
    // 100, 999 of 1000 bytes gives 99. An empty total takes the full scale without dividing by
    // zero. The product is formed in 128 bits because size times scale can exceed 64.
    bool operator()(std::uint64_t consumed) const {
        if (!callback_)
            return true;
        const std::uint64_t done = alreadyConsumed_ + consumed;
        std::int32_t position = scale_;
        if (done < total_)
            position = static_cast<std::int32_t>(static_cast<unsigned __int128>(done) * static_cast<unsigned>(scale_) /
                                                 total_);
        return callback_(scale_, position) != 0;
    }

private:
    // Declared, and so loaded, before the scale, which pairs with the store order in
    // CryptSetCallbackProgress. Both are copies: a callback registered during a run takes effect
    // with the next one.
    CryptProgressCallback callback_;
    std::int32_t scale_;
    std::uint64_t total_;
    std::uint64_t alreadyConsumed_;
};

bool UsableArguments(const char* source, const char* destination, const char* password) {
    return source && *source && destination && *destination && password && *password;
}

constexpr char kNoArguments[] = "no source, destination or password";
constexpr char kNoCipher[] = "the cipher library cannot start";
constexpr char kNoKey[] = "the key cannot be derived (not enough memory)";

// The last steps of a run whose stream work is done: the writer drains,
// then the output takes the destination's name. Non-zero on success.
std::int32_t Complete(bool streamed, const Refusal& refusal, WriteBehindSink& writer, ReplacingFileSink& output) {
    // Called before the stream's result is looked at, so the writer is finished on failed runs
    // too. The stream's own refusal then takes precedence over a write failure.
    const bool written = writer.Finish();
    if (!streamed)
        return Refuse(refusal);
    if (!written)
        return Refuse("the destination cannot be written");
    // Reached only when both the stream and the writer succeeded, so output from a decryption that
    // failed partway is not committed.
    if (!output.Commit())
        return Refuse(WithSystemError("the destination cannot be put in place", errno));
    return 1;
}

}  // namespace

void CryptSetCallbackProgress(CryptProgressCallback callback, std::int32_t scale) {
    // Stored before the callback, so a run that picks up the new callback also finds its scale.
    // Anything below 1 becomes 100.
    progressScale.store(scale >= 1 ? scale : 100);
    progressCallback.store(callback);
}

std::int32_t CryptEncryptFile(const char* source, const char* destination, const char* password) {
    ClearLastFailure();
    if (!UsableArguments(source, destination, password))
        return Refuse(kNoArguments);
    // Repeated calls are fine: sodium_init returns 1 when the library is already running and a
    // negative value only on failure.
    if (sodium_init() < 0)
        return Refuse(kNoCipher);
    FileSource input(source);
    if (!input.IsOpen())
        return Refuse(SourceFailure(source, errno));

    ReplacingFileSink output(destination);
    if (!output.IsOpen())
        return Refuse(WithSystemError("the destination cannot be created", errno));

    CryptHeader header;
    // Drawn anew for each run, and before the key is derived, because DeriveStreamKey takes the
    // header with the salt in it.
    randombytes_buf(header.salt.data(), header.salt.size());
    StreamKey key;
    if (!DeriveStreamKey(std::string_view(password, std::strlen(password)), header, key))
        return Refuse(kNoKey);
    // Declared after output, so it is destroyed before the sink it writes to.
    WriteBehindSink writer(output);
    Refusal refusal;
    const bool encrypted = EncryptStream(input, writer, key, header, ProgressReport(input.Size(), 0), &refusal);
    return Complete(encrypted, refusal, writer, output);
}

std::int32_t CryptDecryptFile(const char* source, const char* destination, const char* password) {
    ClearLastFailure();
    if (!UsableArguments(source, destination, password))
        return Refuse(kNoArguments);
    if (sodium_init() < 0)
        return Refuse(kNoCipher);
    FileSource input(source);
    if (!input.IsOpen())
        return Refuse(SourceFailure(source, errno));

    HeaderBytes headerBytes{};
    const auto got = input.Read(headerBytes);
    // Only a read error ends here. A source shorter than a header gives a smaller count, and
    // ParseHeader is handed just those bytes to judge.
    if (!got)
        return Refuse(WithSystemError("the source cannot be read", errno));
    std::string malformed;
    const auto header = ParseHeader(std::span(headerBytes).first(*got), &malformed);
    // Marked Damaged so that callers can tell bad content from the failures around it, which keep
    // the default kind Other.
    if (!header)
        return Refuse(malformed, CryptFailure::Damaged);
    // Opened only after the header has parsed, so a source that is not in this format is refused
    // before any output is created.
    ReplacingFileSink output(destination);
    if (!output.IsOpen())
        return Refuse(WithSystemError("the destination cannot be created", errno));

    StreamKey key;
    if (!DeriveStreamKey(std::string_view(password, std::strlen(password)), *header, key))
        return Refuse(kNoKey);
    WriteBehindSink writer(output);
    Refusal refusal;
    // The header has already been read from input but is part of its size, so progress starts from
    // the header's length instead of 0.
    const bool decrypted =
        DecryptStream(input, writer, key, headerBytes, ProgressReport(input.Size(), headerBytes.size()), &refusal);
    return Complete(decrypted, refusal, writer, output);
}

// The pointer refers to this thread's string and holds only until the next encrypt or decrypt call
// on the thread. The text is empty if the last run succeeded.
const char* CryptLastError() {
    return lastError.c_str();
}

CryptFailure CryptLastFailure() {
    return lastFailure;
}

}  // namespace platform
