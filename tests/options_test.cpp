/*
 * Checks how backup options are kept as a fixed-size binary record while the password lives apart,
 * in a store looked up by the options file's path. The fixture gives its tests a temporary folder
 * and points the configuration folder into it; its helpers build record bytes by hand, so old or
 * damaged files can be planted. Loading has three outcomes that callers must tell apart: true for
 * a record read, false for no file, and EOptionsError for a file that cannot be used. The last two
 * leave the caller's options untouched. A save that fails returns false and must leave both record
 * and stored password as they were.
 */
#include "settings/options.h"
#include "settings/scrambler.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

using settings::OptionsRecordSize;
using settings::TOptions;

namespace {

// The helpers handle raw bytes, so a test can check the record without relying on the code that
// saves and loads it.
class OptionsFileTest : public ::testing::Test {
protected:
    // XDG_CONFIG_HOME has to be set before the settings code is called, or password records and
    // the default options file would land in the real configuration folder of whoever runs the
    // tests. The config folder is only named here, not created.
    void SetUp() override {
        folder = temporary.Path();
        file = folder / "backup.opt";
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    }

    // The temporary stream is closed at the end of the statement, so the bytes can be read back as
    // soon as the call returns. Truncating matters when a test writes a shorter file over a longer
    // one.
    void WriteFile(const std::string& bytes) const { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }
    // istreambuf_iterator hands over the raw bytes; formatted reading would skip blanks and line
    // breaks, which a record may contain.
    std::string ReadFile() const {
        std::ifstream stream(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    }
    // Builds one 256-byte text field: a length byte, the text, then zeros. "abc" becomes 3, 'a',
    // 'b', 'c' and 252 zeros. The text may have at most 255 bytes, as a longer one fits neither
    // the length byte nor the field.
    static std::string Field(const std::string& text) {
        std::string field(256, '\0');
        field[0] = static_cast<char>(text.size());
        std::copy(text.begin(), text.end(), field.begin() + 1);
        return field;
    }
    // Lays out a whole record of 3 + 256 + 256 = 515 bytes. The flags stand for PasswordProtect,
    // EncryptBackups and RememberPassword, in that order. They need the explicit length 3 because
    // a zero flag would otherwise end the string early.
    static std::string Record(const char flags[3], const std::string& passwordField, const std::string& folderField) {
        return std::string(flags, 3) + Field(passwordField) + Field(folderField);
    }

    testsupport::TemporaryFolder temporary{"qvx-options"};
    std::filesystem::path folder;
    std::filesystem::path file;
};

}  // namespace

TEST(OptionsFileName, BesideTheExecutable) {
    struct Case {
        const char* executable;
        const char* expected;
    };
    // The .exe ending is dropped in either case of letters, but only at the very end: b.EXE gives
    // b.opt, while a.exe.bak keeps its whole name and gets .opt added.
    const Case cases[] = {
        {"/x/backup", "/x/backup.opt"},
        {"/x/b.EXE", "/x/b.opt"},
        {"/x/tool.exe", "/x/tool.opt"},
        {"/x/a.exe.bak", "/x/a.exe.bak.opt"},
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(settings::OptionsFileNameFor(testCase.executable), testCase.expected) << testCase.executable;
}

// With an empty name set, the file is named after the running program, here options_test.
// SaveOptions takes its data from the shared settings::Options, so that is put back to defaults at
// the end to keep this folder out of later tests.
TEST_F(OptionsFileTest, TheOptionsOfThisRunAreInTheUsersConfigurationFolder) {
    settings::SetOptionsFileName({});
    EXPECT_EQ(settings::OptionsFileName(), folder / "config" / "quorvex-backup" / "options_test.opt");
    // The first save makes the folder, for this account alone.
    settings::Options = TOptions();
    settings::Options.BackupFolder = "C:\\Saved";
    ASSERT_TRUE(settings::SaveOptions());
    EXPECT_EQ(std::filesystem::status(folder / "config" / "quorvex-backup").permissions(),
              std::filesystem::perms::owner_all);
    // Loading by explicit path shows that SaveOptions wrote to the file OptionsFileName names.
    TOptions loaded;
    ASSERT_TRUE(settings::LoadOptionsFrom(settings::OptionsFileName(), loaded));
    EXPECT_EQ(loaded.BackupFolder, "C:\\Saved");
    settings::Options = TOptions();
}

// An options file of an older version, beside the executable, moves once
// into the configuration folder with everything it held, password included.
TEST_F(OptionsFileTest, AnOlderOptionsFileMovesOnceWithItsPassword) {
    const auto newer = folder / "config" / "quorvex-backup" / "backup.opt";
    TOptions older;
    older.PasswordProtect = true;
    older.EncryptBackups = true;
    older.Password = "Secret";
    older.BackupFolder = "D:\\Archives";
    ASSERT_TRUE(settings::SaveOptionsTo(file, older));

    // The store is looked up by the options file's path, so the move has to carry the password to
    // the new path as well. Moving the record alone would leave the new file without its password.
    ASSERT_TRUE(settings::MoveOptionsFile(file, newer));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(settings::PasswordStoreFor(file).Load().has_value()) << "the old name keeps no password";
    TOptions moved;
    ASSERT_TRUE(settings::LoadOptionsFrom(newer, moved));
    EXPECT_TRUE(moved.PasswordProtect);
    EXPECT_TRUE(moved.EncryptBackups);
    EXPECT_EQ(moved.Password, "Secret");
    EXPECT_EQ(moved.BackupFolder, "D:\\Archives");

    // Once moved, a file that turns up beside the executable again (an old
    // copy put back) is not read over what the user set since.
    older.BackupFolder = "E:\\Old";
    ASSERT_TRUE(settings::SaveOptionsTo(file, older));
    // Both files exist now. The call still returns true but leaves each as it was, so true means
    // that nothing failed, not that a file was moved.
    ASSERT_TRUE(settings::MoveOptionsFile(file, newer));
    EXPECT_TRUE(std::filesystem::exists(file));
    ASSERT_TRUE(settings::LoadOptionsFrom(newer, moved));
    EXPECT_EQ(moved.BackupFolder, "D:\\Archives");

    // Nothing to move: nothing happens.
    std::filesystem::remove(file);
    std::filesystem::remove(newer);
    ASSERT_TRUE(settings::MoveOptionsFile(file, newer));
    EXPECT_FALSE(std::filesystem::exists(newer));
}

TEST_F(OptionsFileTest, AnOlderOptionsFileThatCannotBeMovedIsKept) {
    WriteFile("short");
    // Five bytes are not a whole record, so the move throws, and no file may appear at the new
    // place.
    EXPECT_THROW(settings::MoveOptionsFile(file, folder / "new" / "backup.opt"), settings::EOptionsError);
    EXPECT_FALSE(std::filesystem::exists(folder / "new" / "backup.opt"));

    TOptions older;
    older.BackupFolder = "D:\\Archives";
    ASSERT_TRUE(settings::SaveOptionsTo(file, older));
    // A plain file named "blocked" stands where a parent folder is needed, so the target cannot be
    // created. This failure is reported by false, not by an exception, and the old file must still
    // load because it holds the only copy of the options.
    std::ofstream(folder / "blocked") << "a file where the folder should be";
    EXPECT_FALSE(settings::MoveOptionsFile(file, folder / "blocked" / "quorvex-backup" / "backup.opt"));
    TOptions kept;
    ASSERT_TRUE(settings::LoadOptionsFrom(file, kept));
    EXPECT_EQ(kept.BackupFolder, "D:\\Archives");
}

// A missing file is an ordinary case, not an error: the load returns false and the value set
// beforehand stays.
TEST_F(OptionsFileTest, NoFileKeepsTheDefaults) {
    TOptions options;
    options.BackupFolder = "kept";
    EXPECT_FALSE(settings::LoadOptionsFrom(file, options));
    EXPECT_EQ(options.BackupFolder, "kept");
}

// A record of 515 zeros is valid: all flags off and both texts of length 0. The password "x" set
// beforehand must go, because a successful load replaces old values even with empty ones.
TEST_F(OptionsFileTest, ZerosReadAsDefaults) {
    WriteFile(std::string(OptionsRecordSize, '\0'));
    TOptions options;
    options.Password = "x";
    ASSERT_TRUE(settings::LoadOptionsFrom(file, options));
    EXPECT_FALSE(options.PasswordProtect);
    EXPECT_FALSE(options.EncryptBackups);
    EXPECT_FALSE(options.RememberPassword);
    EXPECT_EQ(options.Password, "");
    EXPECT_EQ(options.BackupFolder, "");
}

TEST_F(OptionsFileTest, RecordLayoutAndRoundTrip) {
    TOptions options;
    options.PasswordProtect = true;
    options.RememberPassword = true;
    options.Password = "Secret";
    // Three characters plus 252 make 255, the longest text whose size still fits the length byte,
    // so the field is filled to its last byte.
    options.BackupFolder = "C:\\" + std::string(252, 'f');  // 255 characters
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));

    const std::string bytes = ReadFile();
    ASSERT_EQ(bytes.size(), OptionsRecordSize);
    const char flags[3] = {1, 0, 1};
    // Comparing the whole record pins down the order of the fields and the zero padding. The
    // password field is empty although a password was set; the load below gets "Secret" back from
    // the store.
    EXPECT_EQ(bytes, Record(flags, "", options.BackupFolder)) << "password field empty, unused bytes zero";

    TOptions loaded;
    ASSERT_TRUE(settings::LoadOptionsFrom(file, loaded));
    EXPECT_TRUE(loaded.PasswordProtect);
    EXPECT_FALSE(loaded.EncryptBackups);
    EXPECT_TRUE(loaded.RememberPassword);
    EXPECT_EQ(loaded.Password, "Secret");
    EXPECT_EQ(loaded.BackupFolder, options.BackupFolder);
}

// A text too long for its field is shortened and the save still succeeds: 300 bytes become 255.
TEST_F(OptionsFileTest, LongTextsAreCutToTheField) {
    TOptions options;
    options.BackupFolder = std::string(300, 'a');
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));
    TOptions loaded;
    settings::LoadOptionsFrom(file, loaded);
    EXPECT_EQ(loaded.BackupFolder, std::string(255, 'a'));

    // The text has 254 + 2 = 256 bytes. A cut at 255 would leave half of the last character, so
    // the whole character is dropped and 254 bytes remain.
    options.BackupFolder = std::string(254, 'a') + "\xC3\xA9";  // a two-byte character across the limit
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));
    settings::LoadOptionsFrom(file, loaded);
    EXPECT_EQ(loaded.BackupFolder, std::string(254, 'a'));
}

// A flag is true for a byte other than zero, not just for 1. A file longer than 515 bytes is
// accepted and the rest ignored, whereas a shorter one is refused.
TEST_F(OptionsFileTest, NonZeroFlagBytesReadAsTrueAndExtraBytesIgnored) {
    const char flags[3] = {'\x7F', '\x02', '\xFF'};
    WriteFile(Record(flags, "", "D:\\Backups") + "trailing bytes that are not part of the record");
    TOptions options;
    ASSERT_TRUE(settings::LoadOptionsFrom(file, options));
    EXPECT_TRUE(options.PasswordProtect);
    EXPECT_TRUE(options.EncryptBackups);
    EXPECT_TRUE(options.RememberPassword);
    EXPECT_EQ(options.BackupFolder, "D:\\Backups");
}

TEST_F(OptionsFileTest, ScrambledPasswordMovesToTheStore) {
    // Scrambling doubles the length here, 20 characters to 40, and the scrambled form is what the
    // record's password field holds in old files.
    const std::string password = "TwentyCharacterPass!";
    const std::string scrambled = settings::ScrambleText(password);
    ASSERT_EQ(scrambled.size(), 40u);
    const char flags[3] = {1, 0, 0};
    WriteFile(Record(flags, scrambled, ""));

    TOptions options;
    ASSERT_TRUE(settings::LoadOptionsFrom(file, options));
    EXPECT_EQ(options.Password, password);

    ASSERT_TRUE(settings::SaveOptionsTo(file, options));
    const std::string bytes = ReadFile();
    // Byte 3 is the length byte of the password field, right after the three flags. The two
    // searches that follow also rule out the password elsewhere in the file, in scrambled or plain
    // form.
    EXPECT_EQ(bytes[3], '\0') << "password field empty after the save";
    EXPECT_EQ(bytes.find(scrambled), std::string::npos);
    EXPECT_EQ(bytes.find(password), std::string::npos);

    TOptions reloaded;
    ASSERT_TRUE(settings::LoadOptionsFrom(file, reloaded));
    EXPECT_EQ(reloaded.Password, password);
}

// Saving an empty password deletes the stored one. If the entry stayed, the next load would bring
// back a password the user had cleared.
TEST_F(OptionsFileTest, EmptyPasswordRemovesTheStoredOne) {
    TOptions options;
    options.Password = "old";
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));
    options.Password.clear();
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));
    EXPECT_FALSE(settings::PasswordStoreFor(file).Load().has_value());
    TOptions loaded;
    settings::LoadOptionsFrom(file, loaded);
    EXPECT_EQ(loaded.Password, "");
}

// The copy has the same file name but lies in another folder, and no password is found for it. The
// store's key therefore depends on the folder too, and a copied options file loads without its
// password.
TEST_F(OptionsFileTest, OptionsFileAloneRevealsNoPassword) {
    TOptions options;
    options.Password = "Secret";
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));
    const auto elsewhere = folder / "copy";
    std::filesystem::create_directory(elsewhere);
    std::filesystem::copy_file(file, elsewhere / "backup.opt");
    TOptions loaded;
    ASSERT_TRUE(settings::LoadOptionsFrom(elsewhere / "backup.opt", loaded));
    EXPECT_EQ(loaded.Password, "");
}

TEST_F(OptionsFileTest, UnreadableFileIsAnErrorNamingIt) {
    struct Case {
        const char* name;
        std::size_t size;
        const char* reason;
    };
    // A whole record has 515 bytes, so 514 is the largest size that must be refused. The message
    // has to give the size found as well as the file's path.
    const Case cases[] = {
        {"empty", 0, "0 bytes"},
        {"one byte short", OptionsRecordSize - 1, "514 bytes"},
    };
    for (const Case& testCase : cases) {
        WriteFile(std::string(testCase.size, '\0'));
        TOptions options;
        options.BackupFolder = "kept";
        try {
            settings::LoadOptionsFrom(file, options);
            // ADD_FAILURE records the failure without leaving the test, so the remaining cases
            // still run.
            ADD_FAILURE() << testCase.name << ": no error";
        } catch (const settings::EOptionsError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(file.string()), std::string::npos) << message;
            EXPECT_NE(message.find(testCase.reason), std::string::npos) << message;
        }
        EXPECT_EQ(options.BackupFolder, "kept") << testCase.name;
    }

    std::filesystem::remove(file);
    // A folder under the file's name counts as unreadable, not as missing, so this throws where an
    // absent file would return false.
    std::filesystem::create_directory(file);
    TOptions options;
    EXPECT_THROW(settings::LoadOptionsFrom(file, options), settings::EOptionsError)
        << "a folder where the file should be";
}

TEST_F(OptionsFileTest, UnwritableFileChangesNothing) {
    TOptions options;
    options.Password = "old";
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));
    std::filesystem::remove(file);
    // The password is stored apart from the record, so a failed save could leave the two out of
    // step. With the record unwritable, the store must still hold "old".
    std::filesystem::create_directory(file);  // nothing can be written where the file was
    options.Password = "new";
    EXPECT_FALSE(settings::SaveOptionsTo(file, options));
    EXPECT_EQ(settings::PasswordStoreFor(file).Load(), "old");
    // SaveOptionsTo also returns false when the folder of the file does not exist.
    EXPECT_FALSE(settings::SaveOptionsTo(folder / "missing" / "backup.opt", options));
}

TEST_F(OptionsFileTest, PasswordIsKeptInTheUsersOwnFolderOnly) {
    TOptions options;
    options.Password = "Secret";
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));
    // The second save goes over an existing file and password record, so leftovers from replacing
    // them would show up in the listing below.
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));

    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        beside.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(beside.begin(), beside.end());
    EXPECT_EQ(beside, (std::vector<std::string>{"backup.opt", "config"})) << "no backup.pwd or backup.salt";

    const auto record = settings::PasswordStoreFor(file).RecordFile();
    EXPECT_EQ(record.parent_path(), folder / "config" / "quorvex-backup");
    // The word struct is needed because stat is also the name of the function called next. The
    // mask 0777 then drops the file type bits from st_mode, leaving the permissions.
    struct stat status {};
    ASSERT_EQ(stat(record.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(OptionsFileTest, StoredPasswordThatCannotBeOpenedStopsTheStart) {
    struct Case {
        const char* name;
        // Damages what a good save left behind. The lambdas below capture nothing, which is what
        // lets them convert to this plain function pointer.
        void (*spoil)(const std::filesystem::path& optionsFile);
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {"record open to others",
         [](const auto& optionsFile) { chmod(settings::PasswordStoreFor(optionsFile).RecordFile().c_str(), 0644); },
         {"mode 0644", "quorvex-backup/secret-"}},
        {"sealed the old way beside the options",
         [](const auto& optionsFile) {
             // The current record is removed first, so that the old sealed file is all that is
             // left of the password. The path is copied because replace_extension changes the
             // object it is called on.
             settings::PasswordStoreFor(optionsFile).Remove();
             auto sealed = optionsFile;
             std::ofstream(sealed.replace_extension(".pwd")) << "sealed";
         },
         {"backup.pwd", "backup.salt"}},
    };
    for (const Case& testCase : cases) {
        TOptions options;
        options.PasswordProtect = true;
        options.Password = "Secret";
        ASSERT_TRUE(settings::SaveOptionsTo(file, options));
        testCase.spoil(file);

        TOptions loaded;
        loaded.BackupFolder = "kept";
        try {
            settings::LoadOptionsFrom(file, loaded);
            ADD_FAILURE() << testCase.name << ": loaded with the password \"" << loaded.Password << "\"";
        } catch (const settings::EOptionsError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("To reset the password, delete"), std::string::npos) << message;
            for (const std::string& name : testCase.named)
                EXPECT_NE(message.find(name), std::string::npos) << testCase.name << ": " << message;
        }
        // The options record itself is still readable, yet none of it may reach the caller when
        // the password cannot be opened.
        EXPECT_EQ(loaded.BackupFolder, "kept") << testCase.name;
    }
}

TEST_F(OptionsFileTest, RecordsThatBreakTheirOwnRulesAreRefusedWithAWayToReset) {
    const char flags[3] = {1, 1, 0};
    const std::string whole = Record(flags, "", "D:\\Backups");
    struct Case {
        const char* name;
        std::size_t at;
        std::string bytes;
        const char* reason;
    };
    // Offsets count from the start of the record: flags at 0 to 2, password length at 3 with its
    // text from 4, folder length at 259 with its text from 260. "D:\Backups" has 10 characters, at
    // 260 to 269, so 262 lies inside it and 400 in the padding. The last case claims 40 characters
    // where 10 are followed by zeros.
    const Case cases[] = {
        {"password length over zeros", 3, {'\x08'}, "password field"},
        {"password digits in lower case", 3, {'\x02', 'a', '7'}, "password field"},
        {"an odd number of password digits", 3, {'\x03', 'A', '7', 'A'}, "password field"},
        {"a byte after the password's text", 200, "x", "password field"},
        {"a NUL inside the folder", 262, {'\0'}, "backup folder field"},
        {"a line break inside the folder", 262, "\n", "backup folder field"},
        {"a byte after the folder's text", 400, "x", "backup folder field"},
        {"the folder's length over zeros", 259, {'\x28'}, "backup folder field"},
    };
    for (const Case& testCase : cases) {
        std::string bytes = whole;
        // As many bytes are replaced as are put in, so the record keeps its 515 bytes and cannot
        // be refused for its size.
        bytes.replace(testCase.at, testCase.bytes.size(), testCase.bytes);
        WriteFile(bytes);
        TOptions options;
        options.BackupFolder = "kept";
        try {
            settings::LoadOptionsFrom(file, options);
            ADD_FAILURE() << testCase.name << ": read with the password \"" << options.Password
                          << "\" and the folder \"" << options.BackupFolder << "\"";
        } catch (const settings::EOptionsError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(file.string()), std::string::npos) << testCase.name << ": " << message;
            EXPECT_NE(message.find(testCase.reason), std::string::npos) << testCase.name << ": " << message;
            EXPECT_NE(message.find("delete"), std::string::npos) << testCase.name << ": " << message;
            EXPECT_EQ(message.find("D:\\Backups"), std::string::npos) << "no field printed raw: " << message;
            EXPECT_EQ(message.find('\0'), std::string::npos) << testCase.name;
        }
        EXPECT_EQ(options.BackupFolder, "kept") << testCase.name;
    }
}

TEST_F(OptionsFileTest, AnOldStylePasswordNeverOverridesAStoredOne) {
    TOptions options;
    options.EncryptBackups = true;
    options.Password = "Secret";
    ASSERT_TRUE(settings::SaveOptionsTo(file, options));
    std::string bytes = ReadFile();
    const std::string junk = settings::ScrambleText("junk");
    // Plants an old-style password by hand: its length in byte 3, its text from byte 4. The store
    // already holds "Secret", which must win, and the load itself clears the planted field in the
    // file.
    bytes[3] = static_cast<char>(junk.size());
    bytes.replace(4, junk.size(), junk);
    WriteFile(bytes);

    TOptions loaded;
    ASSERT_TRUE(settings::LoadOptionsFrom(file, loaded));
    EXPECT_EQ(loaded.Password, "Secret");
    EXPECT_TRUE(loaded.EncryptBackups);
    EXPECT_EQ(ReadFile()[3], '\0') << "the old-style field is cleared";
    EXPECT_EQ(settings::PasswordStoreFor(file).Load(), "Secret");
}

TEST_F(OptionsFileTest, AnOldStylePasswordIsTakenOverOnceAndClearedFromTheFile) {
    const char flags[3] = {0, 1, 0};
    WriteFile(Record(flags, settings::ScrambleText("Moved"), "D:\\Backups"));

    TOptions loaded;
    ASSERT_TRUE(settings::LoadOptionsFrom(file, loaded));
    EXPECT_EQ(loaded.Password, "Moved");
    // The load rewrites the file at once, changing only the password field: flags and folder stay.
    // The second load below then has just the store to take "Moved" from.
    EXPECT_EQ(ReadFile(), Record(flags, "", "D:\\Backups")) << "cleared without waiting for a save";
    EXPECT_EQ(settings::PasswordStoreFor(file).Load(), "Moved");
    struct stat status {};
    ASSERT_EQ(stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    TOptions again;
    ASSERT_TRUE(settings::LoadOptionsFrom(file, again));
    EXPECT_EQ(again.Password, "Moved");
}

// A save cut short by a file size limit, as a kill or a full disk would cut
// it, run in a child so the limit binds nothing else.
TEST_F(OptionsFileTest, ASaveThatFailsPartWayLeavesTheOldFileWhole) {
    TOptions old;
    old.EncryptBackups = true;
    old.Password = "old";
    old.BackupFolder = "D:\\Old";
    ASSERT_TRUE(settings::SaveOptionsTo(file, old));
    const std::string before = ReadFile();
    struct stat statusBefore {};
    ASSERT_EQ(stat(file.c_str(), &statusBefore), 0);

    struct Case {
        const char* name;
        const char* folder;
        const char* password;
        // Largest size in bytes to which the child may write a file.
        rlim_t limit;
        bool saved;
    };
    // A limit of 0 with a successful save is possible only if an unchanged save writes nothing. A
    // limit of 100 stops the 515-byte record part way.
    const Case cases[] = {
        {"nothing changed: nothing is written", "D:\\Old", "old", 0, true},
        {"a new folder, cut after 100 bytes", "D:\\New", "old", 100, false},
        {"a new password and folder, nothing may be written", "D:\\New", "new", 0, false},
    };
    for (const Case& testCase : cases) {
        TOptions changed = old;
        changed.BackupFolder = testCase.folder;
        changed.Password = testCase.password;
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // By default SIGXFSZ would kill the child at the limit. Ignored, it lets the write
            // fail with an error, so the save can return false.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{testCase.limit, testCase.limit};
            setrlimit(RLIMIT_FSIZE, &limit);
            // _exit ends the child without exit handlers or a flush of output buffers inherited
            // from the parent, which would otherwise print twice. The save's result travels back
            // as the exit code, 0 for success.
            _exit(settings::SaveOptionsTo(file, changed) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << testCase.name;
        EXPECT_EQ(WEXITSTATUS(status) == 0, testCase.saved) << testCase.name;
        EXPECT_EQ(ReadFile(), before) << testCase.name;
        struct stat statusAfter {};
        ASSERT_EQ(stat(file.c_str(), &statusAfter), 0);
        // The same inode number shows that the file was not swapped for a new one, which equal
        // contents alone would not prove.
        EXPECT_EQ(statusAfter.st_ino, statusBefore.st_ino) << testCase.name;
        EXPECT_EQ(settings::PasswordStoreFor(file).Load(), "old") << testCase.name;
        std::vector<std::string> beside;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            beside.push_back(entry.path().filename().string());
        std::sort(beside.begin(), beside.end());
        EXPECT_EQ(beside, (std::vector<std::string>{"backup.opt", "config"})) << testCase.name;
    }

    // The same change succeeds in the parent, where no limit applies, so the failed attempts left
    // nothing behind that blocks a later save.
    TOptions changed = old;
    changed.BackupFolder = "D:\\New";
    ASSERT_TRUE(settings::SaveOptionsTo(file, changed));
    struct stat statusAfter {};
    ASSERT_EQ(stat(file.c_str(), &statusAfter), 0);
    EXPECT_EQ(statusAfter.st_mode & 0777, 0600u);
    TOptions loaded;
    ASSERT_TRUE(settings::LoadOptionsFrom(file, loaded));
    EXPECT_EQ(loaded.BackupFolder, "D:\\New");
}
