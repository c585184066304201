#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace archive {

// The progress callback of the form that asked for the work: a caption and a
// percent from 0 to 100; true goes on, false stops.
using ProgressCallback = std::function<bool(const std::string& caption, int percent)>;

// Receives the encryption library's progress. Empty at start; each caller sets
// its own just before a call, and it is never cleared.
extern ProgressCallback ProgressHandler;

// Direction of the latest call: true while encrypting.
extern bool Encrypting;

// Encrypts the cabinet Source (a Windows path) into the archive Dest under
// Password. True on success.
bool EncryptBackup(const std::string& source, const std::string& dest, const std::string& password);

// Decrypts the archive Source into the cabinet Dest. True on success; a wrong
// password, a damaged archive or a stop asked by the handler answer false and
// leave no Dest.
bool DecryptBackup(const std::string& source, const std::string& dest, const std::string& password);

// Why the latest EncryptBackup or DecryptBackup on this thread failed, in
// words ("wrong password or damaged header", "chunk 3 is damaged", "the
// destination cannot be created: No space left on device"); empty after a
// success.
std::string LastCryptError();

// The library's progress callback: the first argument is not used, the second
// is the percentage done. Answers -1 to go on and 0 to stop.
std::int32_t CryptProgress(std::int32_t unused, std::int32_t percent);

}  // namespace archive
