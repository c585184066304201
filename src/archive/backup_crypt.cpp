#include "archive/backup_crypt.h"

#include "platform/crypto/crypt_engine.h"
#include "platform/windows_paths.h"

namespace archive {

ProgressCallback ProgressHandler;
bool Encrypting = false;

namespace {

// The library learns its progress callback once, when the program starts.
struct ProgressRegistration {
    ProgressRegistration() { platform::CryptSetCallbackProgress(CryptProgress, 100); }
} progressRegistration;

}  // namespace

bool EncryptBackup(const std::string& source, const std::string& dest, const std::string& password)
{
    Encrypting = true;
    const auto hostSource = platform::ToHostPath(source);
    const auto hostDest = platform::ToHostPath(dest);
    return platform::CryptEncryptFile(hostSource.c_str(), hostDest.c_str(), password.c_str()) != 0;
}

bool DecryptBackup(const std::string& source, const std::string& dest, const std::string& password)
{
    Encrypting = false;
    const auto hostSource = platform::ToHostPath(source);
    const auto hostDest = platform::ToHostPath(dest);
    return platform::CryptDecryptFile(hostSource.c_str(), hostDest.c_str(), password.c_str()) != 0;
}

std::string LastCryptError()
{
    return platform::CryptLastError();
}

std::int32_t CryptProgress(std::int32_t, std::int32_t percent)
{
    if (!ProgressHandler)
        return -1;
    const std::string caption = Encrypting ? "Encrypting backup file" : "Decrypting backup file";
    return ProgressHandler(caption, percent) ? -1 : 0;
}

}  // namespace archive
