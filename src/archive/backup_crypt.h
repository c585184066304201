#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/crypto/crypt_failure.h"

namespace archive {

// The progress callback of the one who asked for the work: a caption and a
// percent from 0 to 100; true goes on, false stops. An empty one shows
// nothing and never stops the work.
using ProgressCallback = std::function<bool(const std::string& caption, int percent)>;

// Encrypts the cabinet Source (a Windows path) into the archive Dest under
// Password, telling progress "Encrypting backup file". True on success.
bool EncryptBackup(const std::string& source, const std::string& dest, const std::string& password,
                   const ProgressCallback& progress = {});

// Decrypts the archive Source into the cabinet Dest (Windows paths), telling
// progress "Decrypting backup file". True on success; a wrong password, a
// damaged archive or a stop asked by progress answer false and leave no Dest.
bool DecryptBackup(const std::string& source, const std::string& dest, const std::string& password,
                   const ProgressCallback& progress = {});

// DecryptBackup between host paths, for a destination in a private
// temporary folder and an archive given on the command line.
bool DecryptHostFile(const std::filesystem::path& source, const std::filesystem::path& dest,
                     const std::string& password, const ProgressCallback& progress = {});

// Why the latest EncryptBackup or DecryptBackup on this thread failed, in
// words ("wrong password or damaged header", "chunk 3 is damaged", "the
// destination cannot be created: No space left on device"); empty after a
// success.
std::string LastCryptError();

// The kind of that failure: a wrong password, a damaged archive, a stop
// asked by progress, or a file that could not be read or written.
platform::CryptFailure LastCryptFailure();

// The library's progress callback: the first argument is not used, the second
// is the percentage done. Hands it on to the progress of the call running on
// this thread; answers -1 to go on and 0 to stop, and -1 outside any call.
std::int32_t CryptProgress(std::int32_t unused, std::int32_t percent);

}  // namespace archive
