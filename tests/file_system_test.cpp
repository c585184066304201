#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <memory>
#include <random>

#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

namespace fs = std::filesystem;
using namespace platform;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Single bits, so an expected set is written as a sum such as A | H | S. Hidden is 2 and system is
// 4, which is why the stored text for both together is "0x6".
constexpr uint32_t A = FILE_ATTRIBUTE_ARCHIVE, R = FILE_ATTRIBUTE_READONLY, H = FILE_ATTRIBUTE_HIDDEN,
                   S = FILE_ATTRIBUTE_SYSTEM, D = FILE_ATTRIBUTE_DIRECTORY;

// Returns the stored record as raw text, bypassing the code under test. A failed read of any kind
// gives nullopt, including a value longer than the 64-byte buffer.
std::optional<std::string> DosAttribute(const fs::path& path) {
    char data[64];
    const ssize_t length = ::getxattr(path.c_str(), "user.DOSATTRIB", data, sizeof data);
    if (length < 0)
        return std::nullopt;
    // The length must be passed on, because getxattr adds no terminating null and the value may
    // hold nulls of its own.
    return std::string(data, static_cast<size_t>(length));
}

// Sets access and modification time alike. The ASSERT needs a void function, and when it fails it
// leaves this helper but not the test that called it.
void SetModifiedTime(const fs::path& path, time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Drive C: of a minimal prefix, holding C:\Data.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = prefix_.DriveC() / "Data";
        fs::create_directories(data_);
    }

    testsupport::HandMadePrefix prefix_;
    fs::path data_;
};

// Six entries are made but at most four are listed: "dangling" points nowhere and "loop" points to
// itself, so neither leads to a file or folder.
TEST_F(FileSystemTest, FindFilesListsInByteOrderWithAttributesSizesAndTimes) {
    WriteFile(data_ / "b.txt", "abc");
    WriteFile(data_ / "A.dbx", "");
    WriteFile(data_ / ".hidden", "");
    fs::create_directory(data_ / "Sub");
    fs::create_symlink(data_ / "gone", data_ / "dangling");
    fs::create_symlink(data_ / "loop", data_ / "loop");
    SetModifiedTime(data_ / "b.txt", 1000000000);

    auto names = [](const std::vector<FileEntry>& entries) {
        std::vector<std::string> result;
        for (const FileEntry& entry : entries)
            result.push_back(entry.Name);
        return result;
    };
    // The folder is asked for in another case than it has on disk, and without folders in the
    // result, so "Sub" is missing here.
    EXPECT_EQ(names(FindFiles("C:\\DATA", false)), (std::vector<std::string>{".hidden", "A.dbx", "b.txt"}));
    // Starts as an error on purpose: a successful listing has to clear it, not just leave it
    // alone.
    std::error_code cause = std::make_error_code(std::errc::io_error);
    const std::vector<FileEntry> all = FindFiles("c:\\data\\", true, &cause);
    EXPECT_FALSE(cause) << "links that lead nowhere are no failure to read the folder";
    // Byte order puts capitals before small letters, so "Sub" (S is 0x53) precedes "b.txt" (b is
    // 0x62). An order blind to case would swap them, and the indexes used below would then point
    // at the wrong entries.
    ASSERT_EQ(names(all), (std::vector<std::string>{".hidden", "A.dbx", "Sub", "b.txt"}));
    EXPECT_EQ(all[0].Attributes, A | H);
    EXPECT_EQ(all[2].Attributes, D);
    // A folder reports size 0, whatever size the host gives for the directory itself.
    EXPECT_EQ(all[2].Size, 0u);
    EXPECT_EQ(all[3].Attributes, A);
    EXPECT_EQ(all[3].Size, 3u);
    EXPECT_EQ(all[3].ModifiedUnixTime, 1000000000);

    // An empty result alone can't tell an empty folder from an unreadable one, so the cause is
    // checked too. "Data" has no drive and is reported as not found, although C:\Data exists.
    const std::pair<const char*, std::errc> unreadable[] = {
        {"C:\\Missing", std::errc::no_such_file_or_directory},
        {"C:\\Data\\b.txt", std::errc::not_a_directory},
        {"Data", std::errc::no_such_file_or_directory},
    };
    for (const auto& [folder, expected] : unreadable) {
        EXPECT_TRUE(FindFiles(folder, true, &cause).empty()) << folder;
        EXPECT_EQ(cause, expected) << folder;
    }
}

TEST_F(FileSystemTest, AttributesRoundTripInTheFormWineKeeps) {
    const fs::path file = data_ / "x.txt";
    WriteFile(file, "x");
    struct Step {
        uint32_t set;
        uint32_t expected;
        // What the extended attribute must hold after the step; nullopt means it is gone
        // altogether. Read-only never appears in it: H | S | R stores "0x6", not "0x7".
        std::optional<std::string> stored;
        // Read-only is kept as the missing write permission of the owner, so this is false exactly
        // in the steps that set R.
        bool ownerMayWrite;
    };
    // Applied in order to one file, so each step also shows what the previous one clears.
    const Step steps[] = {
        {R, A | R, std::nullopt, false},
        {H, A | H, "0x2", true},
        {H | S | R, A | H | S | R, "0x6", false},
        {A, A, std::nullopt, true},
        {FILE_ATTRIBUTE_NORMAL, A, std::nullopt, true},
        {S | D, A | S, "0x4", true},
    };
    // Going from R to H shows both stores changing at once: the write permission comes back and
    // "0x2" appears. Archive is reported for the file even when a step doesn't name it, and the D
    // passed in the last step is dropped.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.set);
        ASSERT_TRUE(SetFileAttributes("C:\\data\\X.TXT", step.set));
        EXPECT_EQ(GetFileAttributes("C:\\Data\\x.txt"), step.expected);
        EXPECT_EQ(DosAttribute(file), step.stored);
        EXPECT_EQ((fs::status(file).permissions() & fs::perms::owner_write) != fs::perms::none, step.ownerMayWrite);
    }
    // A missing file has no attributes at all, which differs from a file with none set.
    EXPECT_EQ(GetFileAttributes("C:\\Data\\none"), std::nullopt);
    EXPECT_FALSE(SetFileAttributes("C:\\Data\\none", A));
}

TEST_F(FileSystemTest, FoldersAndDotFilesKeepWhatWineShows) {
    fs::create_directory(data_ / "Folder");
    ASSERT_TRUE(SetFileAttributes("C:\\Data\\Folder", R | H));
    EXPECT_EQ(GetFileAttributes("C:\\Data\\Folder"), D | H);  // read-only is not kept on folders
    // On the host, taking away the write permissions does make the folder show as read-only, so
    // the flag is read from the permissions even though setting it through the call above had no
    // effect.
    fs::permissions(data_ / "Folder", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(GetFileAttributes("C:\\Data\\Folder"), D | H | R);
    // Zero clears both the hidden record and the read-only state made by the host; the directory
    // bit stays, as it describes what the entry is.
    ASSERT_TRUE(SetFileAttributes("C:\\Data\\Folder", 0));
    EXPECT_EQ(GetFileAttributes("C:\\Data\\Folder"), D);

    WriteFile(data_ / ".profile", "");
    EXPECT_EQ(GetFileAttributes("C:\\Data\\.profile"), A | H);
    // Leaving H out can't unhide this file: the leading dot alone makes it hidden, with no stored
    // record needed.
    ASSERT_TRUE(SetFileAttributes("C:\\Data\\.profile", A));
    EXPECT_EQ(GetFileAttributes("C:\\Data\\.profile"), A | H);
}

TEST_F(FileSystemTest, ReadsOnlyTheHexTextFormOfTheStoredAttribute) {
    const fs::path file = data_ / "y.txt";
    WriteFile(file, "");
    using namespace std::string_literals;
    // The s suffix keeps the embedded nulls, where a plain literal would end at the first one.
    // Text after a null is ignored, so "0x6\0binary tail" still reads as 6. 0x27 is 0x20 + 4 + 2 +
    // 1, of which hidden and system are taken but the read-only bit is not. A capital X, a stray
    // letter after the digits, no digits, or raw bytes count as no record, leaving A.
    const std::pair<std::string, uint32_t> cases[] = {
        {"0x2"s, A | H},      {"0x6\0binary tail"s, A | H | S},
        {"0x27"s, A | H | S}, {"0X6"s, A},
        {"0x6z"s, A},         {"0x"s, A},
        {"\x06\0\0\0"s, A},
    };
    for (const auto& [stored, expected] : cases) {
        SCOPED_TRACE(stored);
        // Flags of 0 let the call create the attribute or replace it, so one file serves all the
        // cases.
        ASSERT_EQ(::setxattr(file.c_str(), "user.DOSATTRIB", stored.data(), stored.size(), 0), 0);
        EXPECT_EQ(GetFileAttributes("C:\\Data\\y.txt"), expected);
    }
}

TEST_F(FileSystemTest, CopyFileKeepsContentsTimeAndAttributes) {
    // The odd 17 bytes leave a remainder behind any round block size, so a copy that loses its
    // last partial block would fail.
    std::string contents(5 * 1024 * 1024 + 17, '\0');
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (char& c : contents)
        c = static_cast<char>(random());
    WriteFile(data_ / "big.bin", contents);
    SetModifiedTime(data_ / "big.bin", 1200000000);
    // The source is read-only, so its copy must end up read-only too and yet be filled first. This
    // follows WriteFile because an ordinary account could not write the file afterwards.
    ASSERT_TRUE(SetFileAttributes("C:\\Data\\big.bin", R | H));
    // The old destination is 8 MiB, longer than the source; unless the copy cuts it to length, a
    // tail of 'z' stays behind and the comparison below fails.
    WriteFile(data_ / "copy.bin", std::string(8 * 1024 * 1024, 'z'));

    // The destination differs in case from the file on disk. Reading back the lower-case name
    // shows that the existing file was replaced and no second one was made beside it.
    ASSERT_TRUE(CopyFile("C:\\Data\\big.bin", "C:\\DATA\\Copy.bin", false));
    EXPECT_EQ(ReadFile(data_ / "copy.bin"), contents);
    EXPECT_EQ(GetFileAttributes("C:\\Data\\copy.bin"), A | R | H);
    struct stat copied;
    ASSERT_EQ(::stat((data_ / "copy.bin").c_str(), &copied), 0);
    EXPECT_EQ(copied.st_mtim.tv_sec, 1200000000);
}

// A refused copy must leave the source, an existing destination and the folder as they were, so
// the same checks follow whatever the reason for the refusal.
TEST_F(FileSystemTest, CopyFileRefusesWithoutHarmingEitherSide) {
    struct Case {
        const char* name;
        const char* source;
        const char* destination;
        bool failIfExists;
        // The reason CopyHostFile must report; CopyFile itself answers with no more than true or
        // false.
        std::errc cause;
    };
    const Case cases[] = {
        {"destination exists and must not be replaced", "C:\\Data\\src.txt", "C:\\Data\\dst.txt", true,
         std::errc::file_exists},
        {"destination is read-only", "C:\\Data\\src.txt", "C:\\Data\\readonly.txt", false,
         std::errc::permission_denied},
        {"source onto itself under another case", "C:\\Data\\src.txt", "C:\\DATA\\SRC.TXT", false,
         std::errc::invalid_argument},
        {"missing source", "C:\\Data\\none.txt", "C:\\Data\\new.txt", false, std::errc::no_such_file_or_directory},
        {"destination folder missing", "C:\\Data\\src.txt", "C:\\Data\\No\\new.txt", false,
         std::errc::no_such_file_or_directory},
        {"destination is a folder", "C:\\Data\\src.txt", "C:\\Data\\Folder", false, std::errc::is_a_directory},
        {"source is a folder", "C:\\Data\\Folder", "C:\\Data\\new.txt", false, std::errc::is_a_directory},
        {"unmappable destination", "C:\\Data\\src.txt", "new.txt", false, std::errc::no_such_file_or_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt for each case, so damage done by one can't spread to the next or
        // be hidden by it.
        fs::remove_all(data_);
        fs::create_directories(data_ / "Folder");
        WriteFile(data_ / "src.txt", "source");
        WriteFile(data_ / "dst.txt", "old");
        WriteFile(data_ / "readonly.txt", "kept");
        ASSERT_TRUE(SetFileAttributes("C:\\Data\\readonly.txt", R));

        // The same copy is tried twice, first by Windows path and then by host path for its cause.
        // The checks on contents come after both, so they cover the two calls together.
        EXPECT_FALSE(CopyFile(c.source, c.destination, c.failIfExists));
        std::error_code cause;
        EXPECT_FALSE(CopyHostFile(ToHostPath(c.source), ToHostPath(c.destination), c.failIfExists,
                                  CopiedAttributes::FromSource, &cause));
        EXPECT_EQ(cause, c.cause);
        EXPECT_EQ(ReadFile(data_ / "src.txt"), "source");
        EXPECT_EQ(ReadFile(data_ / "dst.txt"), "old");
        EXPECT_EQ(ReadFile(data_ / "readonly.txt"), "kept");
        // Three of the cases name this file as destination; it must not be left behind empty or
        // half written.
        EXPECT_FALSE(fs::exists(data_ / "new.txt"));
    }
}

// Reading a pipe without a writer waits forever and a device may never end,
// so only a regular file is copied; the refusal must come without blocking.
TEST_F(FileSystemTest, CopyHostFileRefusesSourcesThatAreNotRegularFiles) {
    ASSERT_EQ(::mkfifo((data_ / "pipe").c_str(), 0600), 0);
    fs::create_directory(data_ / "Folder");
    struct Case {
        const char* name;
        fs::path source;
    };
    const Case cases[] = {
        {"pipe without a writer", data_ / "pipe"},
        {"character device", "/dev/null"},
        {"folder", data_ / "Folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusal must not depend on how the attributes are to be set, so both ways are tried.
        for (const CopiedAttributes attributes : {CopiedAttributes::FromSource, CopiedAttributes::ArchiveOnly}) {
            EXPECT_FALSE(CopyHostFile(c.source, data_ / "new.txt", false, attributes));
            // Looks at the entry itself without following links, so even a link left at the
            // destination would count as something created.
            EXPECT_FALSE(fs::exists(fs::symlink_status(data_ / "new.txt")));
        }
    }
}

TEST_F(FileSystemTest, FolderAndFileCallsAnswerAsWindowsDoes) {
    WriteFile(data_ / "file.txt", "");
    WriteFile(data_ / "locked.txt", "");
    ASSERT_TRUE(SetFileAttributes("C:\\Data\\locked.txt", R));
    fs::create_directories(data_ / "Full" / "inner");

    EXPECT_TRUE(FileExists("c:\\data\\FILE.txt"));
    EXPECT_FALSE(FileExists("C:\\Data"));
    EXPECT_TRUE(DirectoryExists("C:\\data\\"));
    EXPECT_FALSE(DirectoryExists("C:\\Data\\file.txt"));
    EXPECT_FALSE(FileExists("file.txt"));

    // The refusal comes from the call, not the host, where deleting depends on the permissions of
    // the folder and not on those of the file.
    EXPECT_FALSE(DeleteFile("C:\\Data\\locked.txt"));
    EXPECT_TRUE(fs::exists(data_ / "locked.txt"));
    EXPECT_FALSE(DeleteFile("C:\\Data\\Full"));
    EXPECT_TRUE(DeleteFile("C:\\DATA\\File.TXT"));
    EXPECT_FALSE(fs::exists(data_ / "file.txt"));

    // "Full" still holds "inner", and a folder has to be empty to be removed.
    EXPECT_FALSE(RemoveDirectory("C:\\Data\\Full"));
    EXPECT_TRUE(RemoveDirectory("C:\\Data\\FULL\\Inner"));
    EXPECT_FALSE(fs::exists(data_ / "Full" / "inner"));

    // CreateDirectory makes one level at a time: "a" doesn't exist yet, so "a\b" has no parent.
    EXPECT_FALSE(CreateDirectory("C:\\Data\\a\\b"));
    EXPECT_TRUE(CreateDirectory("C:\\DATA\\a"));
    // Differs from the folder just made by case alone, so it counts as existing already.
    EXPECT_FALSE(CreateDirectory("C:\\Data\\A"));
    EXPECT_TRUE(fs::is_directory(data_ / "a"));

    // The existing "a" is found under the name "A" and reused, while the missing levels are made
    // with the case given here.
    EXPECT_TRUE(ForceDirectories("C:\\DATA\\A\\New\\Deeper\\"));
    EXPECT_TRUE(fs::is_directory(data_ / "a" / "New" / "Deeper"));
    // Unlike CreateDirectory, this call succeeds when the whole path is already there.
    EXPECT_TRUE(ForceDirectories("C:\\Data\\a\\new"));
    EXPECT_FALSE(ForceDirectories("C:\\Data\\locked.txt\\below"));
    EXPECT_FALSE(ForceDirectories("relative\\folder"));
}

// Without root's privileges a read-only file refuses a new hidden/system
// record, so the order of the steps matters. Run as an ordinary account.
TEST_F(FileSystemTest, AttributesAndCopiesWorkForAnOrdinaryAccount) {
    WriteFile(data_ / "mine.txt", "mine");
    // Returns one bool because the child process below can report no more than an exit code. The
    // steps build on each other: the second call must replace the hidden record with a system one
    // while the file is read-only. The copy must not exist beforehand, so this can run once per
    // prefix.
    auto ordinaryWork = [] {
        const bool ok =
            SetFileAttributes("C:\\Data\\mine.txt", R | H) && GetFileAttributes("C:\\Data\\mine.txt") == (A | R | H) &&
            SetFileAttributes("C:\\Data\\mine.txt", R | S) && GetFileAttributes("C:\\Data\\mine.txt") == (A | R | S) &&
            CopyFile("C:\\Data\\mine.txt", "C:\\Data\\copy.txt", true) &&
            GetFileAttributes("C:\\Data\\copy.txt") == (A | R | S) && SetFileAttributes("C:\\Data\\copy.txt", A) &&
            GetFileAttributes("C:\\Data\\copy.txt") == A;
        return ok;
    };
    // An ordinary account can do the work in this process; root first has to give up its rights,
    // which happens in a child below.
    if (::geteuid() != 0) {
        EXPECT_TRUE(ordinaryWork());
        return;
    }
    constexpr uid_t kNobody = 65534;
    // The other account must own the files to change their permissions. The iterator leaves out
    // the top folder, hence the separate chown after the loop, and lchown changes a link itself
    // and not its target.
    for (const auto& entry : fs::recursive_directory_iterator(prefix_.Folder()))
        ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(prefix_.Folder().c_str(), kNobody, kNobody), 0);
    // The "fast" style forks right here, so the child works on the prefix prepared above. The
    // "threadsafe" style would run the test again from its start in a new process.
    GTEST_FLAG_SET(death_test_style, "fast");
    // Giving up root can't be undone, so it is left to a child. The group goes first, since after
    // setuid the process may no longer change it. Exit code 2 means the switch failed and 1 that
    // the work did.
    EXPECT_EXIT(
        {
            if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                std::_Exit(2);
            std::_Exit(ordinaryWork() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Attributes written here must be what Wine's own programs see, and the other way round.
class WineAttributesTest : public ::testing::Test {
protected:
    // Shares one prefix among the tests of the suite; without Wine the pointer stays null, which
    // SetUp takes as the sign to skip.
    static void SetUpTestSuite() {
        if (testsupport::WinePrefixFixture::WineAvailable())
            wine_ = std::make_unique<testsupport::WinePrefixFixture>();
    }
    static void TearDownTestSuite() { wine_.reset(); }
    void SetUp() override {
        if (!wine_)
            GTEST_SKIP() << "wine is not installed";
        SetCurrentPrefix(wine_->Root());
    }
    // Runs after a skipped test as well, and takes the current prefix away from the Wine folder,
    // which is destroyed when the suite ends.
    void TearDown() override { SetCurrentPrefix(DefaultPrefixFolder()); }

    // The letters R, H, S and A that `attrib` shows for one file.
    static std::string WineLetters(const std::string& windowsPath) {
        const testsupport::CommandOutput shown = wine_->Wine({"cmd", "/c", "attrib", windowsPath});
        std::string letters;
        // Stops at the first colon, the one in "C:", so letters in the file name are not taken for
        // attributes. The drive letter C is still in the text but is none of the four.
        for (char letter : shown.text.substr(0, shown.text.find(':')))
            if (letter == 'R' || letter == 'H' || letter == 'S' || letter == 'A')
                letters += letter;
        // Sorting frees the expected strings from the order of attrib's columns: all four read
        // "AHRS".
        std::sort(letters.begin(), letters.end());
        return letters;
    }

    static std::unique_ptr<testsupport::WinePrefixFixture> wine_;
};
std::unique_ptr<testsupport::WinePrefixFixture> WineAttributesTest::wine_;

TEST_F(WineAttributesTest, WineSeesWhatWeSetAndWeSeeWhatWineSets) {
    const std::pair<uint32_t, std::string> cases[] = {
        {R, "AR"}, {H, "AH"}, {S, "AS"}, {H | S | R, "AHRS"}, {A, "A"},
    };
    WriteFile(wine_->Root() / "drive_c" / "ours.txt", "");
    // One file goes through all the cases, so a letter left over from the case before would show
    // up too.
    for (const auto& [attributes, letters] : cases) {
        SCOPED_TRACE(letters);
        ASSERT_TRUE(SetFileAttributes("C:\\ours.txt", attributes));
        EXPECT_EQ(WineLetters("C:\\ours.txt"), letters);
    }

    WriteFile(wine_->Root() / "drive_c" / "theirs.txt", "");
    // The flags are added in separate runs and must pile up; the later removal of two must leave
    // the system flag alone.
    for (const char* flag : {"+r", "+h", "+s"})
        wine_->Wine({"cmd", "/c", "attrib", flag, "C:\\theirs.txt"});
    EXPECT_EQ(GetFileAttributes("C:\\THEIRS.txt"), A | R | H | S);
    for (const char* flag : {"-r", "-h"})
        wine_->Wine({"cmd", "/c", "attrib", flag, "C:\\theirs.txt"});
    EXPECT_EQ(GetFileAttributes("C:\\theirs.txt"), A | S);
}

}  // namespace
