#include "settings/options.h"

#include "platform/executable_path.h"
#include "platform/wipe_secret.h"
#include "settings/scrambler.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace settings {

TOptions Options;

namespace {

std::filesystem::path optionsFileInUse;

constexpr std::size_t passwordFieldAt = 3;
constexpr std::size_t folderFieldAt = 259;

// At most 255 bytes, never ending inside a multi-byte character.
std::string CutToFieldLength(const std::string& text) {
    if (text.size() <= OptionsTextLength)
        return text;
    std::size_t length = OptionsTextLength;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

void PutField(OptionsRecord& record, std::size_t at, const std::string& text) {
    const std::string field = CutToFieldLength(text);
    record[at] = static_cast<unsigned char>(field.size());
    std::copy(field.begin(), field.end(), record.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

std::string GetField(const OptionsRecord& record, std::size_t at) {
    const auto begin = record.begin() + static_cast<std::ptrdiff_t>(at + 1);
    return std::string(begin, begin + record[at]);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string ReadFailure(const std::filesystem::path& file, const std::string& reason) {
    return "Cannot read the options file \"" + file.string() + "\": " + reason;
}

std::string ResetAdvice(const std::vector<std::filesystem::path>& files) {
    std::string names;
    for (const std::filesystem::path& file : files)
        names += (names.empty() ? "\"" : " and \"") + file.string() + "\"";
    return "To reset the password, delete " + names +
           " and start the program again, then set a new password in the options (Настройки). "
           "Backups encrypted before still need the password they were made with.";
}

// Earlier builds sealed the password beside the options file under a key that
// every account of the computer could make; such a password is refused rather
// than read as none.
void RefuseOldSealedPassword(const std::filesystem::path& optionsFile) {
    std::filesystem::path sealed = optionsFile;
    sealed.replace_extension(".pwd");
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(sealed, error)))
        return;
    std::filesystem::path salt = optionsFile;
    salt.replace_extension(".salt");
    throw EOptionsError("The program password is still kept in the old way, in \"" + sealed.string() +
                        "\", which every account of this computer could open, so it is no longer trusted.\n\n" +
                        ResetAdvice({sealed, salt}));
}

void LoadStoredPassword(const std::filesystem::path& optionsFile, std::string& password) {
    const platform::SecretStore store = PasswordStoreFor(optionsFile);
    std::optional<std::string> stored;
    try {
        stored = store.Load();
    } catch (const platform::ESecretStoreError& error) {
        throw EOptionsError("The program password is stored but cannot be opened: " + std::string(error.what()) +
                            ".\n\n" + ResetAdvice({store.RecordFile()}));
    }
    if (!stored) {
        RefuseOldSealedPassword(optionsFile);
        password.clear();
        return;
    }
    password = *stored;
    platform::WipeSecret(*stored);
}

}  // namespace

TOptions& TOptions::operator=(const TOptions& other) {
    if (this == &other)
        return *this;
    PasswordProtect = other.PasswordProtect;
    EncryptBackups = other.EncryptBackups;
    RememberPassword = other.RememberPassword;
    platform::WipeSecret(Password);
    Password = other.Password;
    BackupFolder = other.BackupFolder;
    return *this;
}

TOptions::~TOptions() {
    platform::WipeSecret(Password);
}

std::filesystem::path OptionsFileNameFor(const std::filesystem::path& executable) {
    std::string name = executable.filename().string();
    if (platform::HasExeEnding(name))
        name.resize(name.size() - 4);
    return executable.parent_path() / (name + ".opt");
}

std::filesystem::path OptionsFileName() {
    return optionsFileInUse.empty() ? OptionsFileNameFor(platform::ExecutablePath()) : optionsFileInUse;
}

void SetOptionsFileName(const std::filesystem::path& file) {
    optionsFileInUse = file;
}

platform::SecretStore PasswordStoreFor(const std::filesystem::path& optionsFile) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(optionsFile, error).lexically_normal();
    return platform::SecretStore((error ? optionsFile : absolute).string(), platform::UserConfigFolder());
}

OptionsRecord EncodeOptionsRecord(const TOptions& options) {
    OptionsRecord record{};
    record[0] = options.PasswordProtect ? 1 : 0;
    record[1] = options.EncryptBackups ? 1 : 0;
    record[2] = options.RememberPassword ? 1 : 0;
    PutField(record, folderFieldAt, options.BackupFolder);
    return record;
}

TOptions DecodeOptionsRecord(const OptionsRecord& record, bool& legacyPassword) {
    TOptions options;
    options.PasswordProtect = record[0] != 0;
    options.EncryptBackups = record[1] != 0;
    options.RememberPassword = record[2] != 0;
    const std::string passwordField = GetField(record, passwordFieldAt);
    legacyPassword = !passwordField.empty();
    options.Password = CutToFieldLength(UnscrambleText(passwordField));
    options.BackupFolder = GetField(record, folderFieldAt);
    return options;
}

bool LoadOptionsFrom(const std::filesystem::path& file, TOptions& options) {
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return false;
    FileHandle stream(std::fopen(file.c_str(), "rb"));
    if (!stream)
        throw EOptionsError(ReadFailure(file, std::string(std::strerror(errno)) + "."));
    OptionsRecord record{};
    errno = 0;
    const std::size_t got = std::fread(record.data(), 1, record.size(), stream.get());
    if (got != record.size()) {
        if (std::ferror(stream.get()))
            throw EOptionsError(ReadFailure(file, std::string(std::strerror(errno ? errno : EIO)) + "."));
        throw EOptionsError(ReadFailure(file, "it holds " + std::to_string(got) +
                                                  " bytes, less than one whole record of " +
                                                  std::to_string(OptionsRecordSize) + " bytes."));
    }
    bool legacyPassword = false;
    TOptions loaded = DecodeOptionsRecord(record, legacyPassword);
    if (!legacyPassword)
        LoadStoredPassword(file, loaded.Password);
    options = loaded;
    return true;
}

bool SaveOptionsTo(const std::filesystem::path& file, const TOptions& options) {
    const OptionsRecord record = EncodeOptionsRecord(options);
    {
        FileHandle stream(std::fopen(file.c_str(), "wb"));
        if (!stream || std::fwrite(record.data(), 1, record.size(), stream.get()) != record.size())
            return false;
        if (std::fclose(stream.release()) != 0)
            return false;
    }
    const platform::SecretStore store = PasswordStoreFor(file);
    return options.Password.empty() ? store.Remove() : store.Save(options.Password);
}

bool LoadOptions() {
    return LoadOptionsFrom(OptionsFileName(), Options);
}

bool SaveOptions() {
    return SaveOptionsTo(OptionsFileName(), Options);
}

}  // namespace settings
