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
    // The switches ask for a password that this account's store does not
    // hold (set under another account, or the store was emptied): backups
    // are refused until it is set or reset on purpose.
    bool PasswordUnavailable = false;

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
// Where the two length-prefixed fields of the record start.
constexpr std::size_t kPasswordFieldAt = 3;
constexpr std::size_t kFolderFieldAt = 259;
using OptionsRecord = std::array<unsigned char, OptionsRecordSize>;

// An options file exists but cannot be read as one whole record, its record
// breaks its own fields' rules, or the password it relies on is stored but
// cannot be opened.
class EOptionsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The options file beside the executable (a host path): the executable's
// file name with a ".exe" ending (any letter case) replaced by ".opt", or
// with ".opt" added when it has no such ending. Older versions kept the
// options there; an installed program cannot write beside itself.
std::filesystem::path OptionsFileNameFor(const std::filesystem::path& executable);
// The options file of this run: of that name in the user's configuration
// folder ($XDG_CONFIG_HOME/quorvex-backup), unless start-up was given
// another (a test's own) through SetOptionsFileName.
std::filesystem::path OptionsFileName();
void SetOptionsFileName(const std::filesystem::path& file);

// Takes an options file of an older version into its new place once: when
// older exists and newer does not, older is read (password included) and
// saved as newer, and then older and its stored password are removed. When
// newer exists, older is left alone and no longer read. Throws EOptionsError
// as LoadOptionsFrom does when older cannot be read; false when newer could
// not be written (older is then kept and still holds everything).
bool MoveOptionsFile(const std::filesystem::path& older, const std::filesystem::path& newer);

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
// not exist. Throws EOptionsError naming the file, the failure and how to
// reset it when it exists but one whole record cannot be read, when the record
// breaks its fields' rules, and when the password is stored but cannot be
// opened: a password that cannot be had never reads as no password. An
// old-style password in the file is taken into the store only while the store
// holds none, and is cleared from the file either way: it never overrides a
// stored password.
bool LoadOptionsFrom(const std::filesystem::path& file, TOptions& options);

// Writes the record to a fresh file of mode 0600 beside file, synced and
// renamed over it, so the old file stays whole until the new one is; an
// unchanged record is not written again, only proved replaceable. Then hands
// the password to the protected store: removed there when empty, kept as an
// empty one when the switches still ask for it (a reset made on purpose),
// left alone while it is unavailable. False when the file cannot be written
// (nothing else changed) or the store cannot keep the password.
bool SaveOptionsTo(const std::filesystem::path& file, const TOptions& options);

// The two above on Options and OptionsFileName(). LoadOptions tells whether
// the file existed.
bool LoadOptions();
bool SaveOptions();

}  // namespace settings
