#pragma once

#include <cstdint>

#include "platform/crypto/crypt_failure.h"

namespace platform {

// The encryption library the backup archives go through: three calls with
// plain C arguments. Files are host paths; the password is a zero-terminated
// byte string and must not be empty.

// Called after every chunk with the scale given at registration and the
// position reached on that scale (the scale itself once the work is done).
// Answering 0 stops the work; any other answer lets it go on.
using CryptProgressCallback = std::int32_t (*)(std::int32_t scale, std::int32_t position);

// Replaces the progress callback (none: the work always goes on). A scale
// below 1 reports in percent.
void CryptSetCallbackProgress(CryptProgressCallback callback, std::int32_t scale);

// Writes destination as source encrypted under password. Non-zero on success.
// On failure or when the callback stops it, no destination file appears and
// an existing one is left as it was.
std::int32_t CryptEncryptFile(const char* source, const char* destination, const char* password);

// Writes destination as the plain bytes of source, an encrypted file made by
// CryptEncryptFile. Non-zero on success. A wrong password, any changed, missing
// or extra byte, or a file of another kind fails with no destination written.
std::int32_t CryptDecryptFile(const char* source, const char* destination, const char* password);

// Why the calling thread's last CryptEncryptFile or CryptDecryptFile failed,
// in words ("wrong password or damaged header", "chunk 3 is damaged", "the
// destination cannot be created: No space left on device"); empty after a
// success.
const char* CryptLastError();

// The kind of that failure; None after a success.
CryptFailure CryptLastFailure();

}  // namespace platform
