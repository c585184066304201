// Any bytes as an options file, and what follows its record as the stored
// password's record in the private folder. Loading either fails as announced
// or gives what decoding the record gives, with the password the store holds;
// a password record that is there but is not one the store wrote stops the
// load and never reads as no password, and so does a record that breaks its
// fields' rules. An old-style password never overrides a stored one and is
// cleared from the file once read. Switches that ask for a password the store
// lacks say so. A decoded record written again keeps its folder and switches,
// and never carries the password in the clear.

#include "platform/private_files.h"
#include "settings/options.h"
#include "settings/options_record_rules.h"
#include "settings/scrambler.h"
#include "support/temporary_folder.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

std::unique_ptr<testsupport::TemporaryFolder> temporary;
std::filesystem::path folder;
std::filesystem::path optionsFile;
std::filesystem::path passwordRecord;
constexpr std::string_view kFileRecordStart = "QVXSECRET1 file\n";

void WriteFile(const std::filesystem::path& file, const uint8_t* data, size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The unscrambled password, whole or cut short of 256 bytes at the start of a
// character.
bool IsPasswordOf(const settings::OptionsRecord& record, const std::string& password) {
    const std::string field(record.begin() + 4, record.begin() + 4 + record[3]);
    const std::string full = settings::UnscrambleText(field);
    if (password.size() > 255 || !full.starts_with(password))
        return false;
    return password.size() == full.size() || (static_cast<unsigned char>(full[password.size()]) & 0xC0) != 0x80;
}

void CheckDecoded(const settings::OptionsRecord& record, const settings::TOptions& options, bool legacyPassword) {
    if (!IsPasswordOf(record, options.Password) || legacyPassword != (record[3] != 0))
        std::abort();
    const settings::OptionsRecord again = settings::EncodeOptionsRecord(options);
    bool againLegacy = true;
    const settings::TOptions reread = settings::DecodeOptionsRecord(again, againLegacy);
    if (againLegacy || !reread.Password.empty() || reread.BackupFolder != options.BackupFolder ||
        reread.PasswordProtect != options.PasswordProtect || reread.EncryptBackups != options.EncryptBackups ||
        reread.RememberPassword != options.RememberPassword)
        std::abort();
    if (options.BackupFolder.size() != record[259])
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    temporary = std::make_unique<testsupport::TemporaryFolder>("fuzz-options");
    folder = temporary->Path();
    optionsFile = folder / "backup.opt";
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    // A real store first, so that its folder exists and its record is known.
    settings::TOptions withPassword;
    withPassword.Password = "secret";
    if (!settings::SaveOptionsTo(optionsFile, withPassword))
        std::abort();
    passwordRecord = settings::PasswordStoreFor(optionsFile).RecordFile();
    if (!std::filesystem::exists(passwordRecord))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t recordBytes = std::min(size, settings::OptionsRecordSize);
    WriteFile(optionsFile, data, recordBytes);
    const std::string tail(reinterpret_cast<const char*>(data) + recordBytes, size - recordBytes);
    std::filesystem::remove(passwordRecord);
    if (!tail.empty() && !platform::WritePrivateFile(passwordRecord, tail))
        std::abort();
    // As the store writes a password kept in its file; a record larger than
    // any secret is refused whatever it starts with.
    const bool storedByTheStore = tail.starts_with(kFileRecordStart) && tail.size() <= 64 * 1024;
    settings::OptionsRecord record{};
    std::copy_n(data, recordBytes, record.begin());
    const bool whole = size >= settings::OptionsRecordSize && !settings::OptionsRecordFault(record);

    settings::TOptions loaded;
    try {
        if (!settings::LoadOptionsFrom(optionsFile, loaded))
            std::abort();
    } catch (const settings::EOptionsError&) {
        if (whole && (tail.empty() || storedByTheStore))
            std::abort();
        return 0;
    }
    if (!whole)
        std::abort();

    bool legacyPassword = false;
    settings::TOptions decoded = settings::DecodeOptionsRecord(record, legacyPassword);
    const std::string expectedPassword = storedByTheStore ? tail.substr(kFileRecordStart.size())
                                         : legacyPassword ? decoded.Password
                                                          : std::string();
    if (!tail.empty() && !storedByTheStore)
        std::abort();
    const bool missing = !legacyPassword && !storedByTheStore && (decoded.EncryptBackups || decoded.PasswordProtect);
    if (loaded.BackupFolder != decoded.BackupFolder || loaded.Password != expectedPassword ||
        loaded.PasswordProtect != decoded.PasswordProtect || loaded.EncryptBackups != decoded.EncryptBackups ||
        loaded.RememberPassword != decoded.RememberPassword || loaded.PasswordUnavailable != missing)
        std::abort();
    if (legacyPassword) {
        std::ifstream stream(optionsFile, std::ios::binary);
        if (stream.get() == EOF || stream.seekg(3).get() != 0)
            std::abort();
    }
    CheckDecoded(record, decoded, legacyPassword);
    return 0;
}
