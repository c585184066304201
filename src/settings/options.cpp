/*
 * Keeps the settings as one record of 515 bytes in a file and their password apart from it, in a
 * secret store named after that file. A load checks the record before decoding it, then settles
 * which password counts and moves one found in the file into the store. A save writes the record
 * first and turns to the store only when that succeeded. A damaged record or a stored password
 * that cannot be opened is thrown as EOptionsError, while a failed save is told by false.
 * LoadOptions and SaveOptions work on the shared Options, and MoveOptionsFile joins a load from
 * one path to a save at another.
 */
#include "settings/options.h"

#include <QCoreApplication>

#include "platform/executable_path.h"
#include "platform/private_files.h"
#include "platform/wipe_secret.h"
#include "settings/options_record_rules.h"
#include "settings/scrambler.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace settings {

TOptions Options;

namespace {

// Empty means that OptionsFileName works out the usual place, so setting an empty path goes back
// to it.
std::filesystem::path optionsFileInUse;

// At most 255 bytes, never ending inside a multi-byte character.
std::string CutToFieldLength(const std::string& text) {
    if (text.size() <= OptionsTextLength)
        return text;
    // text[length] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
    // would split a character, so it moves back: 254 plain letters and a two-byte "é" make 256
    // bytes, byte 255 is the second half of the "é", and the result is the 254 letters.
    std::size_t length = OptionsTextLength;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return text.substr(0, length);
}

void PutField(OptionsRecord& record, std::size_t at, const std::string& text) {
    const std::string field = CutToFieldLength(text);
    // The cut above keeps the size within 255, so it fits the single length byte. Bytes after the
    // text are not written here: they are zero only because the caller starts from a zeroed
    // record.
    record[at] = static_cast<unsigned char>(field.size());
    std::copy(field.begin(), field.end(), record.begin() + static_cast<std::ptrdiff_t>(at + 1));
}

std::string GetField(const OptionsRecord& record, std::size_t at) {
    const auto begin = record.begin() + static_cast<std::ptrdiff_t>(at + 1);
    // No length byte can lead outside the record: the folder field starts at 259, and 259 + 1 +
    // 255 is 515, its very end.
    return std::string(begin, begin + record[at]);
}

struct FileCloser {
    // unique_ptr does not call this for a null pointer, so a failed fopen can be held in a
    // FileHandle as well.
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string ReadFailure(const std::filesystem::path& file, const std::string& reason) {
    // Both values go into one arg call, which fills the places in a single pass; a "%2" inside the
    // file name is then left as it stands.
    return QCoreApplication::translate("Options", "Cannot read the options file \"%1\": %2")
        .arg(QString::fromStdString(file.string()), QString::fromStdString(reason))
        .toStdString();
}

std::string ResetOptionsAdvice(const std::filesystem::path& file) {
    return QCoreApplication::translate("Options",
                                       "To reset the options, delete \"%1\" and start the program again, then set "
                                       "them again in the Options.")
        .arg(QString::fromStdString(file.string()))
        .toStdString();
}

std::string ResetAdvice(const std::vector<std::filesystem::path>& files) {
    // Grows into a list such as "a.pwd" and "a.salt", where the first name is quoted without the
    // joining word.
    QString names;
    for (const std::filesystem::path& file : files)
        names += (names.isEmpty() ? QStringLiteral("\"%1\"") : QCoreApplication::translate("Options", " and \"%1\""))
                     .arg(QString::fromStdString(file.string()));
    return QCoreApplication::translate("Options",
                                       "To reset the password, delete %1 and start the program again, then set a new "
                                       "password in the Options. Backups encrypted before still need the password "
                                       "they were made with.")
        .arg(names)
        .toStdString();
}

// Earlier builds sealed the password beside the options file under a key that
// every account of the computer could make; such a password is refused rather
// than read as none.
void RefuseOldSealedPassword(const std::filesystem::path& optionsFile) {
    std::filesystem::path sealed = optionsFile;
    // The old files differ from the options file in their ending alone: backup.opt leads to
    // backup.pwd and backup.salt.
    sealed.replace_extension(".pwd");
    std::error_code error;
    // symlink_status looks at the link and not at its target, so a dangling link still counts as
    // an old password.
    if (!std::filesystem::exists(std::filesystem::symlink_status(sealed, error)))
        return;
    std::filesystem::path salt = optionsFile;
    salt.replace_extension(".salt");
    throw EOptionsError("The program password is still kept in the old way, in \"" + sealed.string() +
                        "\", which every account of this computer could open, so it is no longer trusted.\n\n" +
                        ResetAdvice({sealed, salt}));
}

// What the store holds for the options file: nothing when it holds no
// password at all, an empty one when the password was reset on purpose.
std::optional<std::string> LoadStoredPassword(const std::filesystem::path& optionsFile) {
    const platform::SecretStore store = PasswordStoreFor(optionsFile);
    try {
        return store.Load();
    } catch (const platform::ESecretStoreError& error) {
        // Rethrown as EOptionsError so that callers of a load have one type to catch, with the
        // store's own record file named as the one to delete. Giving nothing here would make a
        // password that exists look like none.
        throw EOptionsError("The program password is stored but cannot be opened: " + std::string(error.what()) +
                            ".\n\n" + ResetAdvice({store.RecordFile()}));
    }
}

std::string_view RecordBytes(const OptionsRecord& record) {
    // The view owns nothing and must not outlive the record; a temporary record passed within one
    // call expression lives long enough.
    return {reinterpret_cast<const char*>(record.data()), record.size()};
}

// Whether file already starts with this record.
bool RecordOnDiskIs(const std::filesystem::path& file, const OptionsRecord& record) {
    FileHandle stream(std::fopen(file.c_str(), "rb"));
    OptionsRecord onDisk{};
    // A file that is absent, unreadable or too short gives false, which makes SaveOptionsTo write
    // the record.
    return stream && std::fread(onDisk.data(), 1, onDisk.size(), stream.get()) == onDisk.size() && onDisk == record;
}

// What a save would first do, undone: true when a new file could take the
// place of the old one.
bool CanReplace(const std::filesystem::path& file) {
    std::filesystem::path created;
    // Only the attempt to create a file counts here, so the new one is closed and removed at once.
    // It lets a save of unchanged options still report a folder that cannot be written.
    const int descriptor = platform::CreateFileBeside(file, created);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    std::error_code error;
    std::filesystem::remove(created, error);
    return true;
}

// What the store should hold for options: their password; an empty one when
// the switches ask for a password that was reset on purpose; nothing at all
// otherwise.
std::optional<std::string> PasswordToStore(const TOptions& options) {
    if (!options.Password.empty())
        return options.Password;
    if (options.EncryptBackups || options.PasswordProtect)
        return std::string();
    return std::nullopt;
}

bool KeepPassword(const std::filesystem::path& file, const TOptions& options) {
    // The store is left untouched and the save counts as done, since an empty Password here means
    // "could not be had" and must not be taken for a wish to remove it.
    if (options.PasswordUnavailable && options.Password.empty())
        return true;
    const platform::SecretStore store = PasswordStoreFor(file);
    std::optional<std::string> wanted = PasswordToStore(options);
    std::optional<std::string> held;
    try {
        held = store.Load();
    } catch (const platform::ESecretStoreError&) {
        // A password that cannot be opened counts as none held, so a wanted one is saved in its
        // place.
        held = std::nullopt;
    }
    // Nothing and an empty password are different states. With "" held and nothing wanted,
    // has_value differs and the store's entry is removed; with "" on both sides the store is not
    // written again. The strings are compared only when both exist.
    const bool same = held.has_value() == wanted.has_value() && (!held || *held == *wanted);
    const bool kept = same || (wanted ? store.Save(*wanted) : store.Remove());
    // Both are further copies of the password in memory, wiped whether or not the store took the
    // new one.
    if (held)
        platform::WipeSecret(*held);
    if (wanted)
        platform::WipeSecret(*wanted);
    return kept;
}

// An old-style password is used once: taken into the store when it holds
// none, then cleared from the file. A stored password always wins.
void TakeOverOldStylePassword(const std::filesystem::path& file, TOptions& loaded, std::optional<std::string>& stored) {
    // An empty stored password, left by a reset on purpose, wins too: the test is whether the
    // store holds anything, not whether it is longer than zero.
    if (stored) {
        platform::WipeSecret(loaded.Password);
        loaded.Password = *stored;
    } else if (!PasswordStoreFor(file).Save(loaded.Password)) {
        // The file stays as it is: it is the only place that holds the password.
        return;
    }
    // EncodeOptionsRecord leaves the password field empty, so rewriting the file is what clears
    // the old password from it. This comes after the store has the password, never before; loaded
    // keeps its copy for this run.
    platform::WritePrivateFile(file, RecordBytes(EncodeOptionsRecord(loaded)));
}

}  // namespace

TOptions& TOptions::operator=(const TOptions& other) {
    // Without this test the wipe below would destroy the very password that is to be copied.
    if (this == &other)
        return *this;
    PasswordProtect = other.PasswordProtect;
    EncryptBackups = other.EncryptBackups;
    RememberPassword = other.RememberPassword;
    // Wiped before the assignment, which may free the old buffer or overwrite only part of it and
    // so leave old bytes behind.
    platform::WipeSecret(Password);
    Password = other.Password;
    BackupFolder = other.BackupFolder;
    PasswordUnavailable = other.PasswordUnavailable;
    return *this;
}

TOptions::~TOptions() {
    platform::WipeSecret(Password);
}

std::filesystem::path OptionsFileNameFor(const std::filesystem::path& executable) {
    std::string name = executable.filename().string();
    // The four characters removed are the ending itself: Tool.EXE gives Tool.opt, while backup.bin
    // keeps its ending and gives backup.bin.opt.
    if (platform::HasExeEnding(name))
        name.resize(name.size() - 4);
    return executable.parent_path() / (name + ".opt");
}

std::filesystem::path OptionsFileName() {
    if (!optionsFileInUse.empty())
        return optionsFileInUse;
    // Only the file name is taken from the path beside the executable, so /opt/quorvex/backup
    // leads to backup.opt in the configuration folder.
    return platform::UserConfigFolder() / OptionsFileNameFor(platform::ExecutablePath()).filename();
}

void SetOptionsFileName(const std::filesystem::path& file) {
    optionsFileInUse = file;
}

platform::SecretStore PasswordStoreFor(const std::filesystem::path& optionsFile) {
    std::error_code error;
    // The path names the secret, so different spellings of one file, such as "a.opt" and
    // "./a.opt", must come out the same or the password would not be found again. Symbolic links
    // are not resolved. If no absolute path can be made, the path is used as given.
    const std::filesystem::path absolute = std::filesystem::absolute(optionsFile, error).lexically_normal();
    return platform::SecretStore((error ? optionsFile : absolute).string(), platform::UserConfigFolder());
}

OptionsRecord EncodeOptionsRecord(const TOptions& options) {
    // Zeroing the whole record gives the password field its length of 0 and leaves zeros after the
    // folder text, which OptionsRecordFault demands on the next load.
    OptionsRecord record{};
    record[0] = options.PasswordProtect ? 1 : 0;
    record[1] = options.EncryptBackups ? 1 : 0;
    record[2] = options.RememberPassword ? 1 : 0;
    PutField(record, kFolderFieldAt, options.BackupFolder);
    return record;
}

TOptions DecodeOptionsRecord(const OptionsRecord& record, bool& legacyPassword) {
    TOptions options;
    options.PasswordProtect = record[0] != 0;
    options.EncryptBackups = record[1] != 0;
    options.RememberPassword = record[2] != 0;
    const std::string passwordField = GetField(record, kPasswordFieldAt);
    // Judged by the raw field and not by the unscrambled text, so that the caller knows the file
    // itself has something to clear.
    legacyPassword = !passwordField.empty();
    // At most 255 digits unscramble to at most 128 bytes, so nothing is cut here.
    options.Password = CutToFieldLength(UnscrambleText(passwordField));
    options.BackupFolder = GetField(record, kFolderFieldAt);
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
    // Cleared so that a failing read which sets no error of its own is reported as EIO and not
    // with an older, unrelated error.
    errno = 0;
    const std::size_t got = std::fread(record.data(), 1, record.size(), stream.get());
    if (got != record.size()) {
        // A short count has two causes: a read error, told with the system's reason, or a file
        // that simply ends early, told with its size and how to start afresh.
        if (std::ferror(stream.get()))
            throw EOptionsError(ReadFailure(file, std::string(std::strerror(errno ? errno : EIO)) + "."));
        throw EOptionsError(ReadFailure(file, "it holds " + std::to_string(got) +
                                                  " bytes, less than one whole record of " +
                                                  std::to_string(OptionsRecordSize) + " bytes.") +
                            "\n\n" + ResetOptionsAdvice(file));
    }
    // Closed here because TakeOverOldStylePassword may put a new file in its place further down.
    stream.reset();
    // This must come before the decoding, since UnscrambleText accepts any characters and would
    // turn damage into a password.
    if (const auto fault = OptionsRecordFault(record))
        throw EOptionsError("The options file \"" + file.string() + "\" is damaged: " + *fault + ".\n\n" +
                            ResetOptionsAdvice(file));
    bool legacyPassword = false;
    // The work is done on a local copy and handed over at the very end, so an exception on the way
    // leaves the caller's options as they were.
    TOptions loaded = DecodeOptionsRecord(record, legacyPassword);
    std::optional<std::string> stored = LoadStoredPassword(file);
    if (legacyPassword) {
        TakeOverOldStylePassword(file, loaded, stored);
    } else {
        // The old sealed file matters only while the store holds nothing; once a password is
        // stored, even an empty one, a leftover file no longer stops the load.
        if (!stored)
            RefuseOldSealedPassword(file);
        loaded.Password = stored ? *stored : std::string();
        // With EncryptBackups on, a store holding nothing sets the flag, while a store holding ""
        // does not, as that is a reset made on purpose.
        loaded.PasswordUnavailable = !stored && (loaded.EncryptBackups || loaded.PasswordProtect);
    }
    if (stored)
        platform::WipeSecret(*stored);
    options = loaded;
    return true;
}

bool SaveOptionsTo(const std::filesystem::path& file, const TOptions& options) {
    // The record carries no password, so changing only the password leaves it equal to the one on
    // disk; the file is then not rewritten, but KeepPassword still runs.
    const OptionsRecord record = EncodeOptionsRecord(options);
    const bool written =
        RecordOnDiskIs(file, record) ? CanReplace(file) : platform::WritePrivateFile(file, RecordBytes(record));
    return written && KeepPassword(file, options);
}

bool LoadOptions() {
    return LoadOptionsFrom(OptionsFileName(), Options);
}

bool SaveOptions() {
    // The configuration folder is made on the first save; it is private,
    // since the password's record lives there too.
    const std::filesystem::path file = OptionsFileName();
    std::error_code error;
    // create_directories gives true only when it made a folder, so the rights of one that already
    // existed are not changed.
    if (std::filesystem::create_directories(file.parent_path(), error))
        std::filesystem::permissions(file.parent_path(), std::filesystem::perms::owner_all, error);
    return SaveOptionsTo(file, Options);
}

bool MoveOptionsFile(const std::filesystem::path& older, const std::filesystem::path& newer) {
    std::error_code error;
    // True also stands for "nothing to move".
    if (std::filesystem::exists(newer, error) || !std::filesystem::exists(older, error))
        return true;
    TOptions options;
    // An old-style password inside older is first taken into older's own store by this call, and
    // the save below then copies it to newer's.
    LoadOptionsFrom(older, options);
    if (std::filesystem::create_directories(newer.parent_path(), error))
        std::filesystem::permissions(newer.parent_path(), std::filesystem::perms::owner_all, error);
    if (!SaveOptionsTo(newer, options))
        return false;
    // A password that could not be had stays where it is, not lost.
    if (!options.PasswordUnavailable)
        PasswordStoreFor(older).Remove();
    // older goes last, when newer and its store already hold all that was read from it.
    std::filesystem::remove(older, error);
    return true;
}

}  // namespace settings
