#pragma once

#include "platform/secret_store.h"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace settings {

struct TOptions {
    bool PasswordProtect = false;
    bool EncryptBackups = false;
    bool RememberPassword = false;
    std::string Password;
    std::string BackupFolder;

    TOptions() = default;
    TOptions(const TOptions&) = default;
    // Both wipe the password they drop from memory.
    TOptions& operator=(const TOptions& other);
    ~TOptions();
};

// The settings of this run; defaults until LoadOptions reads the file.
extern TOptions Options;

constexpr std::size_t OptionsRecordSize = 515;
// The longest text, in bytes, that a field of the record keeps.
constexpr std::size_t OptionsTextLength = 255;
using OptionsRecord = std::array<unsigned char, OptionsRecordSize>;

// An options file exists but cannot be read as one whole record, or the
// password it relies on is stored but cannot be opened.
class EOptionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options file beside the executable (a host path): the executable's
// file name with a ".exe" ending (any letter case) replaced by ".opt", or
// with ".opt" added when it has no such ending.
std::filesystem::path OptionsFileNameFor(const std::filesystem::path& executable);
// The options file of this run: the one beside the executable, unless
// start-up was given another (a test's own) through SetOptionsFileName.
std::filesystem::path OptionsFileName();
void SetOptionsFileName(const std::filesystem::path& file);

// Where the password of an options file is kept: the user's own secret,
// named after the options file, in the desktop's secret service or in the
// program's folder of the user's configuration folder.
platform::SecretStore PasswordStoreFor(const std::filesystem::path& optionsFile);

// The record as written: the password field is always empty, since the
// password goes to the protected store; texts are cut to 255 bytes.
OptionsRecord EncodeOptionsRecord(const TOptions& options);

// The record as read. A non-empty password field holds the password
// scrambled (older files); it is returned in Password and legacyPassword
// tells the caller so.
TOptions DecodeOptionsRecord(const OptionsRecord& record, bool& legacyPassword);

// Reads file into options. False, with options untouched, when the file does
// not exist. Throws EOptionsError naming the file and the failure when it
// exists but one whole record cannot be read, and when the password is stored
// but cannot be opened (then the message tells how to reset it): a password
// that cannot be had never reads as no password.
bool LoadOptionsFrom(const std::filesystem::path& file, TOptions& options);

// Writes the record, then hands the password to the protected store (removing
// it there when empty). False when the file cannot be written (nothing else
// changed) or the store cannot keep the password.
bool SaveOptionsTo(const std::filesystem::path& file, const TOptions& options);

// The two above on Options and OptionsFileName(). LoadOptions tells whether
// the file existed.
bool LoadOptions();
bool SaveOptions();

}  // namespace settings
