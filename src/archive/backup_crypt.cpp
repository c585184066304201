/*
 * Wraps the crypt library's file calls, which report progress through one registered function, so
 * that each caller can give a receiver of its own. A call puts its receiver and caption in a
 * thread-local slot, runs the library, and puts the slot back on leaving; CryptProgress looks into
 * that slot. The forms that take Windows paths turn them into host paths first.
 */
#include "archive/backup_crypt.h"

#include <QCoreApplication>

#include "platform/crypto/crypt_engine.h"
#include "platform/windows_paths.h"

namespace archive {

namespace {

// The library learns its progress callback once, when the program starts.
struct ProgressRegistration {
    ProgressRegistration() { platform::CryptSetCallbackProgress(CryptProgress, 100); }
} progressRegistration;

// The progress of the call running on this thread. It lives only as long as
// the call, so no receiver outlives the one that gave it.
struct CallProgress {
    // A reference, not a copy: it stays valid because each CallProgress is a local of the function
    // that was handed the receiver.
    const ProgressCallback& progress;
    const char* caption;
};
thread_local const CallProgress* currentCall = nullptr;

// Puts back the previous call rather than null, so a call started from inside a progress receiver
// gives the outer call its receiver again.
class CallScope {
public:
    explicit CallScope(const CallProgress& call) : previous_(currentCall) { currentCall = &call; }
    ~CallScope() { currentCall = previous_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    const CallProgress* previous_;
};

}  // namespace

bool EncryptBackup(const std::string& source, const std::string& dest, const std::string& password,
                   const ProgressCallback& progress) {
    const auto hostSource = platform::ToHostPath(source);
    const auto hostDest = platform::ToHostPath(dest);
    // The caption is only marked for translation here; the receiver gets the English text.
    const CallProgress call{progress, QT_TRANSLATE_NOOP("Progress", "Encrypting backup file")};
    const CallScope scope(call);
    return platform::CryptEncryptFile(hostSource.c_str(), hostDest.c_str(), password.c_str()) != 0;
}

bool DecryptBackup(const std::string& source, const std::string& dest, const std::string& password,
                   const ProgressCallback& progress) {
    return DecryptHostFile(platform::ToHostPath(source), platform::ToHostPath(dest), password, progress);
}

bool DecryptHostFile(const std::filesystem::path& source, const std::filesystem::path& dest,
                     const std::string& password, const ProgressCallback& progress) {
    const CallProgress call{progress, QT_TRANSLATE_NOOP("Progress", "Decrypting backup file")};
    const CallScope scope(call);
    return platform::CryptDecryptFile(source.c_str(), dest.c_str(), password.c_str()) != 0;
}

std::string LastCryptError() {
    return platform::CryptLastError();
}

platform::CryptFailure LastCryptFailure() {
    return platform::CryptLastFailure();
}

std::int32_t CryptProgress(std::int32_t, std::int32_t percent) {
    // The empty receiver is tested because calling an empty std::function throws.
    if (!currentCall || !currentCall->progress)
        return -1;
    return currentCall->progress(currentCall->caption, percent) ? -1 : 0;
}

}  // namespace archive
