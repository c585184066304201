/*
 * Exercises the cabinet decompressor from opening a cabinet to the files on disk, and runs the
 * compressor and decompressor together on Windows paths. Input comes from gcab, from stored
 * fixtures, or from bytes patched in memory. Naming the cabinet lists its entries and throws
 * ECabError at once if it is malformed; a target folder and a selection follow, and Extract then
 * starts a run on a worker. A failed run does not throw but is read from Failed, LastErrorKind and
 * LastError, and its outcome is checked after its end has been waited for. The programs gcab and
 * cabextract have to be installed.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/cab_compressor.h"
#include "archive/cab_decompressor.h"
#include "archive/cab_error.h"
#include "cab_test_helpers.h"
#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"

using namespace archive;
using cabtest::Quote;
using cabtest::RandomBytes;
using cabtest::ReadFile;
using cabtest::RunTool;
using cabtest::TempFolder;
using cabtest::WriteFile;

namespace {

// The cabinet format puts at most this many uncompressed bytes into one data block. Sizes given as
// multiples of it therefore decide how many blocks an entry crosses.
constexpr std::size_t kBlock = 32768;

// Members are built in the order they are declared: owner must exist before the decompressor is
// handed its address, and ends is bound to the decompressor, so it comes last and is destroyed
// first. Loaded is called only when all three stand.
struct Fixture {
    QObject owner;
    TCabDecompressor* decompressor;
    cabtest::RunEnds ends;
    Fixture() : decompressor(new TCabDecompressor(&owner)), ends(*decompressor) { decompressor->Loaded(); }
    // Marks the entries listed at the moment of the call, so it has to come after SetCabFileName.
    void SelectAll() {
        for (int i = 0; i < decompressor->FileCount(); ++i)
            decompressor->Files(i).SetSelected(true);
    }
    // Extract only starts the run. Without the wait a test would read files and errors while the
    // worker is still busy.
    void ExtractAndWait() {
        decompressor->Extract();
        ends.WaitForNext();
    }
};

// Descriptors the process has open: a run that ends, however it ends,
// leaves none of its own behind.
std::size_t OpenDescriptors() {
    // The iterator has its own descriptor open on the folder while it counts, and that one is
    // counted too. The extra is the same in every call, so the number means something only when
    // compared with another call's.
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// Without QVX_FIXTURES the path is relative, so the tests must then be started from the folder
// that holds tests, and the working folder must not stay changed between tests.
std::filesystem::path FixturePath(const std::string& name) {
    const char* fixtures = std::getenv("QVX_FIXTURES");
    return std::filesystem::path(fixtures ? fixtures : "tests/fixtures") / "cabinet" / name;
}

// Every file under a folder, by its path relative to it, with its contents.
std::map<std::string, std::string> FilesUnder(const std::filesystem::path& folder) {
    // Folders are left out, so an empty one makes no difference. Keys use forward slashes on
    // Linux, which lets two extracted trees be compared name by name.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    return files;
}

// What a failed extraction left in a folder besides the files it held before.
std::vector<std::string> TemporaryLeftovers(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Searching backwards from position 0 can match only at the very start: ".qvx-1" counts,
    // "a.qvx-1" does not.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind(".qvx-", 0) == 0)
            names.push_back(entry.path().string());
    return names;
}

// Packs the named files of Folder with gcab -cz, names relative to Folder.
std::filesystem::path MakeGcabCabinet(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                      const std::filesystem::path& cabinet) {
    // The cd makes gcab store names relative to the folder. It also means the cabinet path must be
    // absolute, or the cabinet would end up inside the source folder. Entries are expected in the
    // order of names, and tests that use fixed indexes rely on that.
    std::string command = "cd " + Quote(folder) + " && gcab -cz " + Quote(cabinet);
    for (const auto& name : names)
        command += " " + Quote(name);
    // An ASSERT cannot be used in a function that returns a value. After a failure here the path
    // is still returned and the caller goes on with it.
    EXPECT_EQ(RunTool(command), 0) << command;
    return cabinet;
}

// The message must match in full, the detail only in part; a detail left out matches whatever the
// error carries. An exception of another type is not caught here and fails the test through gtest.
void ExpectCabError(const std::function<void()>& action, const char* text, const std::string& detail = {}) {
    try {
        action();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (const ECabError& error) {
        EXPECT_STREQ(error.what(), text);
        EXPECT_NE(error.Detail().find(detail), std::string::npos) << error.Detail();
    }
}

// Each refusal says which check failed, and the cabinet is refused when it
// is opened, before any run.
TEST(CabDecompressor, RefusesWhatIsNoCabinet) {
    TempFolder temp;
    // 36 bytes is the fixed part of a cabinet header. Its numbers are little-endian, so for small
    // values setting the lowest byte is enough and the zeros around it complete the number.
    std::string header(36, '\0');
    header.replace(0, 4, "MSCF");
    header[8] = 36;   // the cabinet is just its header ...
    header[16] = 36;  // ... whose first entry would start right after it ...
    header[25] = 1;
    header[28] = 3;  // ... but there are three entries
    // An entry is 16 fixed bytes and then its name, ended by a zero. Here the file stops right
    // after the four letters: 36 + 16 + 4 = 56 bytes, which the next line writes as the cabinet
    // size so that the size check passes and the name check is reached.
    std::string unterminated = header + std::string(16, '\x01') + "name";
    unterminated[8] = static_cast<char>(unterminated.size());
    std::string folderMissing = ReadFile(FixturePath("good/two_folders.cab"));
    // The folder index sits at offset 8 of the 16 bytes before the name, thus 8 bytes ahead of it.
    // Only its low byte is changed, which suffices for 9.
    folderMissing[folderMissing.find("packed.txt") - 8] = 9;  // entry 1 in folder 9 of 2
    // A case gives its file either as contents or as bytes; bytes is a std::string because those
    // cabinets hold zeros. A case with neither leaves the file uncreated.
    const struct {
        const char* label;
        const char* contents;
        std::string bytes;
        const char* error;
        const char* detail;
    } cases[] = {
        {"missing", nullptr, "", cab_text::kCabFileNotFound, ""},
        {"empty", "", "", cab_text::kNotAValidCabArchive, "shorter than a cabinet header"},
        {"other signature", nullptr, "PK\x03\x04" + std::string(60, 'z'), cab_text::kNotAValidCabArchive,
         "no MSCF signature"},
        {"header cut short", "MSCF\x00\x00", "", cab_text::kNotAValidCabArchive, "shorter than a cabinet header"},
        {"entries past the end", nullptr, header, cab_text::kNotAValidCabArchive, "file entries at 36, outside"},
        {"entry name without end", nullptr, unterminated, cab_text::kNotAValidCabArchive,
         "file entry 0: name has no end within 4 bytes"},
        {"entry in a folder that does not exist", nullptr, folderMissing, cab_text::kNotAValidCabArchive,
         "file entry 1: folder 9 of 2"},
        {"entries over the same data", nullptr, ReadFile(FixturePath("hostile/overlapping_entries.cab")),
         cab_text::kNotAValidCabArchive, "file entry 1: overlaps file entry 0 in folder 0"},
        {"a gap between entries", nullptr, ReadFile(FixturePath("hostile/gap_between_entries.cab")),
         cab_text::kNotAValidCabArchive, "file entry 1: begins at 98304 in folder 0, but file entry 0 ends at 65536"},
        {"next cabinet outside its folder", nullptr, ReadFile(FixturePath("hostile/next_cabinet_outside.cab")),
         cab_text::kNotAValidCabArchive, "next cabinet name \"..\\outside.cab\" would leave the cabinet's folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = temp.Path() / (std::string(c.label) + ".cab");
        // The test is for null, not for length: an empty text still creates a file, which keeps
        // the empty cabinet apart from the missing one.
        if (c.contents)
            WriteFile(path, c.contents);
        if (!c.bytes.empty())
            WriteFile(path, c.bytes);
        // Counted before the decompressor exists and compared while it is still alive, so a handle
        // kept open after the refusal would show even if the destructor closed it later.
        const std::size_t descriptors = OpenDescriptors();
        Fixture f;
        ExpectCabError([&] { f.decompressor->SetCabFileName(path.string()); }, c.error, c.detail);
        EXPECT_EQ(f.decompressor->FileCount(), 0);
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
}

// Selection is kept per entry while TotalBytes is the sum over the selected ones, so the two must
// move together. Entry sizes 100 and 20 make it visible in each total which entries were counted.
TEST(CabDecompressor, ListsEntriesAndKeepsSelectionSums) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "a.txt", std::string(100, 'a'));
    WriteFile(temp.Path() / "src" / "sub" / "b.txt", std::string(20, 'b'));
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", {"a.txt", "sub/b.txt"}, temp.Path() / "list.cab");
    Fixture f;
    f.decompressor->SetCabFileName(cabinet.string());
    ASSERT_EQ(f.decompressor->FileCount(), 2);
    EXPECT_EQ(f.decompressor->Files(0).FileName, "a.txt");
    // The name was given to gcab with a forward slash; the cabinet stores it with a backslash and
    // the list shows it as stored.
    EXPECT_EQ(f.decompressor->Files(1).FileName, "sub\\b.txt");
    EXPECT_EQ(f.decompressor->Files(0).Size, 100u);
    EXPECT_NE(f.decompressor->Files(0).Date, 0);
    // With two entries, 2 is the first index past the end and -1 the last before the start.
    for (int index : {-1, 2, 1000})
        ExpectCabError([&] { f.decompressor->Files(index); }, cab_text::kRangeOutOfBounds);

    // Setting a value an entry already has must not change the sum. Entry 0 on gives 100 and on
    // again still 100; entry 1 off, never having been on, leaves 100; on makes 120; entry 0 off
    // gives 20, and off again still 20. Subtracting twice would wrap the unsigned total.
    const struct {
        int index;
        bool value;
        std::uint64_t total;
    } steps[] = {{0, true, 100}, {0, true, 100}, {1, false, 100}, {1, true, 120}, {0, false, 20}, {0, false, 20}};
    for (const auto& step : steps) {
        f.decompressor->Files(step.index).SetSelected(step.value);
        EXPECT_EQ(f.decompressor->Files(step.index).Selected(), step.value);
        EXPECT_EQ(f.decompressor->TotalBytes(), step.total);
    }
    ExpectCabError([&] { TFileData orphan(nullptr); }, cab_text::kInvalidEntryParameter);
    // A folder that does not exist is refused when it is set, not when the run starts.
    ExpectCabError([&] { f.decompressor->SetTargetDir((temp.Path() / "missing").string() + "/"); },
                   cab_text::kInvalidPathSpecification);
}

TEST(CabDecompressor, ExtractsGcabCabinetsIdentically) {
    TempFolder temp;
    const std::vector<std::string> names = {"index.txt", "store.dbx", "empty", "sub/deeper/c.bin"};
    // The literal is split because a hex escape swallows the hex digits after it: joined, the
    // second \x03 and the 1 would be read as the single escape \x031.
    WriteFile(temp.Path() / "src" / "index.txt",
              "0\x03"
              "Main Identity\x03"
              "1\r\n");
    // 98309 random bytes and 100000 equal ones make 198309, more than six full blocks. The entry
    // must be put together from several blocks, some that hardly compress and some that shrink to
    // almost nothing.
    WriteFile(temp.Path() / "src" / "store.dbx", RandomBytes(3 * kBlock + 5, 7) + std::string(100000, 'm'));
    WriteFile(temp.Path() / "src" / "empty", "");
    WriteFile(temp.Path() / "src" / "sub" / "deeper" / "c.bin", RandomBytes(777, 8));
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", names, temp.Path() / "gcab.cab");

    Fixture f;
    // The handlers fill both lists without a lock, so they are read only once ExtractAndWait has
    // returned.
    std::vector<std::string> events, copied;
    f.decompressor->OnBeginDecompression = [&] { events.push_back("begin"); };
    f.decompressor->OnEndDecompression = [&] { events.push_back("end"); };
    f.decompressor->AfterCopyFile = [&](const std::string& name, bool) { copied.push_back(name); };
    f.decompressor->SetCabFileName(cabinet.string());
    const std::string target = temp.Folder("out");
    f.decompressor->SetTargetDir(target);
    f.SelectAll();
    f.ExtractAndWait();
    ASSERT_FALSE(f.decompressor->Failed()) << f.decompressor->LastError();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
    // The empty file is announced like the others, although it has no data to copy.
    EXPECT_EQ(copied.size(), names.size());
    for (const auto& name : names)
        EXPECT_EQ(ReadFile(temp.Path() / "out" / name), ReadFile(temp.Path() / "src" / name)) << name;
    // Handlers get the target folder joined with the stored name, backslashes included, while the
    // file itself lies under sub/deeper on disk.
    EXPECT_EQ(copied.back(), target + "sub\\deeper\\c.bin");
}

// Entry 0 replaces an existing file, entry 1 stays unselected, and entry 2 is sent elsewhere by
// the handler.
TEST(CabDecompressor, SelectionExistingTargetsAndRenames) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "keep.txt", "new contents");
    WriteFile(temp.Path() / "src" / "skip.txt", "never written");
    WriteFile(temp.Path() / "src" / "move.txt", "moved");
    const auto cabinet =
        MakeGcabCabinet(temp.Path() / "src", {"keep.txt", "skip.txt", "move.txt"}, temp.Path() / "sel.cab");
    const std::string target = temp.Folder("out");
    // The old file is far longer than the 12 new bytes, so a tail left over from overwriting in
    // place would show in the comparison.
    WriteFile(temp.Path() / "out" / "keep.txt", std::string(5000, 'o'));

    Fixture f;
    std::vector<std::string> told;
    // The name comes by reference, and what the handler leaves in it is where the entry is
    // written. The record is made before the change, hence "move.txt new" below. The folder
    // elsewhere does not exist yet and has to be made during the run.
    f.decompressor->BeforeCopyFile = [&](std::string& name, bool existed) {
        told.push_back(name.substr(target.size()) + (existed ? " existed" : " new"));
        if (name == target + "move.txt")
            name = target + "elsewhere\\moved.txt";
    };
    std::vector<std::string> written;
    f.decompressor->OnWriteFile = [&](const std::string& name, int, int) { written.push_back(name); };
    f.decompressor->SetCabFileName(cabinet.string());
    f.decompressor->SetTargetDir(target);
    f.decompressor->Files(0).SetSelected(true);
    f.decompressor->Files(2).SetSelected(true);
    f.ExtractAndWait();
    ASSERT_FALSE(f.decompressor->Failed()) << f.decompressor->LastError();
    EXPECT_EQ(told, (std::vector<std::string>{"keep.txt existed", "move.txt new"}));
    EXPECT_EQ(ReadFile(temp.Path() / "out" / "keep.txt"), "new contents");
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "out" / "skip.txt"));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "out" / "move.txt"));
    EXPECT_EQ(ReadFile(temp.Path() / "out" / "elsewhere" / "moved.txt"), "moved");
    // OnWriteFile receives only the last part of the final name, and may come more than once for a
    // file, so the names are compared as a set.
    EXPECT_EQ(std::set<std::string>(written.begin(), written.end()), (std::set<std::string>{"keep.txt", "moved.txt"}));
}

TEST(CabDecompressor, HostileNamesNeverLeaveTargetDir) {
    TempFolder temp;
    // Stored names are patched in place to hostile ones of the same length.
    const struct {
        const char* stored;
        const char* hostile;
    } names[] = {
        {"xx\\evil1.txt", "..\\evil1.txt"},
        {"Xabs2.txt", "\\abs2.txt"},
        {"/tmp2.txt", "/tmp2.txt"},
        {"CC\\evil3.txt", "C:\\evil3.txt"},
        {"sub\\aa\\bb\\evil4.txt", "sub\\..\\..\\evil4.txt"},
    };
    std::vector<std::string> files = {"good.txt"};
    WriteFile(temp.Path() / "src" / "good.txt", "good");
    for (const auto& name : names) {
        // A name starting with a slash cannot be made as a file under src. Ytmp2.txt is packed in
        // its place after the loop and patched to /tmp2.txt with the rest.
        if (name.stored[0] == '/')
            continue;
        std::string relative = name.stored;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        WriteFile(temp.Path() / "src" / relative, "payload");
        files.push_back(relative);
    }
    files.push_back("Ytmp2.txt");
    WriteFile(temp.Path() / "src" / "Ytmp2.txt", "payload");
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", files, temp.Path() / "hostile.cab");
    std::string bytes = ReadFile(cabinet);
    for (const auto& name : names) {
        const std::string from = name.stored[0] == '/' ? "Ytmp2.txt" : name.stored;
        // The closing zero is part of the search, so only a complete stored name is found, not the
        // beginning of a longer one.
        const auto at = bytes.find(from + '\0');
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), name.hostile);
    }
    WriteFile(cabinet, bytes);

    // The target lies one level down so that an escape lands where the scan below looks: both
    // "..\evil1.txt" and "sub\..\..\evil4.txt" would resolve to a file directly in nest.
    const auto target = temp.Path() / "nest" / "target";
    std::filesystem::create_directories(target);
    Fixture f;
    f.decompressor->SetCabFileName(cabinet.string());
    f.decompressor->SetTargetDir(target.string() + "/");
    f.SelectAll();
    f.ExtractAndWait();
    EXPECT_TRUE(f.decompressor->Failed());
    EXPECT_EQ(f.decompressor->LastErrorKind(), TCabFailureKind::DamagedArchive);
    EXPECT_NE(f.decompressor->LastError().find("Refused"), std::string::npos) << f.decompressor->LastError();
    // good.txt is packed first, so it is due before the run meets the first refused name.
    EXPECT_EQ(ReadFile(target / "good.txt"), "good");
    // good.txt is the only file allowed, inside the target as well: a hostile entry must not be
    // written under a cleaned-up name either.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path() / "nest")) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path(), target / "good.txt");
        }
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp2.txt"));
}

// A damaged archive extracted over good copies costs none of them: each
// entry takes its target's place only once it is whole.
TEST(CabDecompressor, DamagedArchiveNeverDestroysAGoodCopy) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "data.bin", RandomBytes(8 * kBlock, 4));
    WriteFile(temp.Path() / "src" / "text.txt", std::string(200000, 't'));
    const auto original = MakeGcabCabinet(temp.Path() / "src", {"data.bin", "text.txt"}, temp.Path() / "good.cab");
    const std::string bytes = ReadFile(original);
    // data.bin is random and stays near 262144 bytes, while the 200000 equal letters pack to very
    // little. A third and a half of the cabinet therefore both fall in data.bin.
    const std::size_t middle = bytes.size() / 3;  // inside the blocks of data.bin
    std::string cut = bytes.substr(0, bytes.size() / 2);
    // Bytes 8 to 11 hold the cabinet size, lowest byte first. A cut of 131500 bytes (0x0201AC) is
    // written as AC 01 02 00. With the size agreeing, the cabinet still opens and the loss is
    // found only while extracting. Three bytes are enough below 16 MB.
    cut.replace(8, 4,
                std::string{static_cast<char>(cut.size()), static_cast<char>(cut.size() >> 8),
                            static_cast<char>(cut.size() >> 16), '\0'});
    // The changed byte is XORed with a nonzero value, so it is sure to differ from the original
    // whatever it was.
    const struct {
        const char* label;
        std::string damaged;
        const char* detail;
    } cases[] = {
        {"cut short, its size made to agree", cut, "past the cabinet's end"},
        {"byte changed", std::string(bytes).replace(middle, 1, 1, static_cast<char>(bytes[middle] ^ 0x5A)),
         "checksum mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto cabinet = temp.Path() / "damaged.cab";
        WriteFile(cabinet, c.damaged);
        const auto out = temp.Path() / "out";
        // Both good copies are laid out afresh, so one case cannot pass or fail on what the other
        // left.
        std::filesystem::remove_all(out);
        WriteFile(out / "data.bin", "the good copy of data.bin");
        WriteFile(out / "text.txt", "the good copy of text.txt");
        const std::size_t descriptors = OpenDescriptors();
        Fixture f;
        bool ended = false;
        f.decompressor->OnEndDecompression = [&] { ended = true; };
        f.decompressor->SetCabFileName(cabinet.string());
        f.decompressor->SetTargetDir(temp.Folder("out"));
        f.SelectAll();
        f.ExtractAndWait();
        // The end is announced for a failed run as well; a caller waiting for it would otherwise
        // never go on.
        EXPECT_TRUE(ended);
        EXPECT_FALSE(f.decompressor->Busy());
        EXPECT_TRUE(f.decompressor->Failed());
        EXPECT_EQ(f.decompressor->LastErrorKind(), TCabFailureKind::DamagedArchive);
        EXPECT_NE(f.decompressor->LastError().find(c.detail), std::string::npos) << f.decompressor->LastError();
        EXPECT_EQ(ReadFile(out / "data.bin"), "the good copy of data.bin");
        // The damage lies in the blocks of data.bin, yet text.txt keeps its old copy too: an entry
        // after the damaged one is not put in place.
        EXPECT_EQ(ReadFile(out / "text.txt"), "the good copy of text.txt");
        EXPECT_EQ(TemporaryLeftovers(out), std::vector<std::string>{});
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
}

// A target that cannot be written is told apart from a damaged archive.
TEST(CabDecompressor, TargetThatCannotBeWrittenIsAFileAccessFailure) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "sub" / "a.txt", "a");
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", {"sub/a.txt"}, temp.Path() / "a.cab");
    const std::string target = temp.Folder("out");
    // The entry sub\a.txt needs sub to be a folder. With a plain file of that name in the way the
    // folder cannot be made, though the cabinet itself is sound.
    WriteFile(temp.Path() / "out" / "sub", "a file where the entry needs a folder");
    Fixture f;
    f.decompressor->SetCabFileName(cabinet.string());
    f.decompressor->SetTargetDir(target);
    f.SelectAll();
    f.ExtractAndWait();
    EXPECT_TRUE(f.decompressor->Failed());
    EXPECT_EQ(f.decompressor->LastErrorKind(), TCabFailureKind::FileAccess);
    // This is the C library's text for ENOTDIR, so the system's own reason has to survive into
    // LastError.
    EXPECT_NE(f.decompressor->LastError().find("Not a directory"), std::string::npos) << f.decompressor->LastError();
}

// SetTargetDir is deliberately not called. Files written relative to the working folder would be
// the likely result, so the test moves into an empty one where a stray file is bound to show.
TEST(CabDecompressor, NoTargetDirExtractsNothing) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "stray.txt", "stray");
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", {"stray.txt"}, temp.Path() / "stray.cab");
    const auto workingFolder = std::filesystem::current_path();
    std::filesystem::current_path(temp.Folder("cwd"));
    Fixture f;
    f.decompressor->SetCabFileName(cabinet.string());
    f.SelectAll();
    f.ExtractAndWait();
    // The working folder belongs to the whole process. It is put back before the checks, because
    // later tests may look up fixtures by a relative path and this folder belongs to the temporary
    // tree.
    std::filesystem::current_path(workingFolder);
    EXPECT_TRUE(f.decompressor->Failed());
    EXPECT_EQ(f.decompressor->LastError(), "Invalid path specification.");
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path() / "cwd"));
}

// 100 blocks make 3276800 bytes, so a block is one percent and a step of two percent is 65536
// bytes. That allows at most 50 reports; the lower bound of 25 leaves room for steps twice as
// large.
TEST(CabDecompressor, StatusEveryTwoPercent) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "big.bin", RandomBytes(100 * kBlock, 2));
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", {"big.bin"}, temp.Path() / "big.cab");
    Fixture f;
    std::vector<std::uint64_t> reports;
    f.decompressor->OnStatusChange = [&](std::uint64_t processed, std::uint64_t total) {
        EXPECT_EQ(total, 100u * kBlock);
        reports.push_back(processed);
    };
    f.decompressor->SetCabFileName(cabinet.string());
    f.decompressor->SetTargetDir(temp.Folder("out"));
    f.SelectAll();
    f.ExtractAndWait();
    ASSERT_FALSE(f.decompressor->Failed()) << f.decompressor->LastError();
    EXPECT_GE(reports.size(), 25u);
    EXPECT_LE(reports.size(), 50u);
    EXPECT_EQ(f.decompressor->ProcessedBytes(), 100u * kBlock);
}

TEST(CabDecompressor, AbortDuringExtractionKeepsWhatWasThere) {
    TempFolder temp;
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back("f" + std::to_string(i));
        WriteFile(temp.Path() / "src" / names.back(), RandomBytes(100000, i));
    }
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", names, temp.Path() / "abort.cab");
    WriteFile(temp.Path() / "out" / "f0", "the copy f0 had before");
    Fixture f;
    // Atomic because the worker sets it while the test thread polls it.
    std::atomic<bool> inWorker{false};
    bool ended = false;
    f.decompressor->OnEndDecompression = [&] { ended = true; };
    // The worker waits, before its first target, for the abort the test asks for.
    f.decompressor->BeforeCopyFile = [&](std::string&, bool) {
        // Holding the worker here makes the abort arrive at a known point, with the first target
        // chosen but not yet written, instead of depending on timing.
        inWorker = true;
        while (!f.decompressor->Aborting())
            std::this_thread::yield();
    };
    f.decompressor->SetCabFileName(cabinet.string());
    f.decompressor->SetTargetDir(temp.Folder("out"));
    f.SelectAll();
    f.decompressor->Extract();
    // Busy is checked too, so a run that fails before its first file ends the loop; the assertion
    // after it then shows the error.
    while (!inWorker && f.decompressor->Busy())
        std::this_thread::yield();
    ASSERT_TRUE(inWorker) << f.decompressor->LastError();
    f.decompressor->Abort();
    // Abort must not return before the run is over. The end is waited for separately after this.
    EXPECT_FALSE(f.decompressor->Busy());
    f.ends.WaitForNext();
    EXPECT_TRUE(ended);
    // An abort asked for by the caller does not count as a failure.
    EXPECT_FALSE(f.decompressor->Failed());
    EXPECT_EQ(ReadFile(temp.Path() / "out" / "f0"), "the copy f0 had before");
    for (std::size_t i = 1; i < names.size(); ++i)
        EXPECT_FALSE(std::filesystem::exists(temp.Path() / "out" / names[i]));
    EXPECT_EQ(TemporaryLeftovers(temp.Path() / "out"), std::vector<std::string>{});
    // A second Abort, with no run in progress, must simply return.
    f.decompressor->Abort();
}

// The end is announced only once the run is over: a handler that starts
// the next extraction at once finds the decompressor idle.
TEST(CabDecompressor, EndHandlerFindsTheDecompressorIdle) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "a.txt", "alpha");
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", {"a.txt"}, temp.Path() / "again.cab");
    Fixture f;
    // One value is added at each end, so the length also tells how many runs have finished.
    std::vector<bool> busyAtEnd;
    int copied = 0;
    f.decompressor->AfterCopyFile = [&](const std::string&, bool) { ++copied; };
    f.decompressor->OnEndDecompression = [&] {
        busyAtEnd.push_back(f.decompressor->Busy());
        // Only the first end starts another run; without this condition each run would start the
        // next without stopping.
        if (busyAtEnd.size() == 1)
            f.decompressor->Extract();
    };
    f.decompressor->SetCabFileName(cabinet.string());
    f.decompressor->SetTargetDir(temp.Folder("out"));
    f.SelectAll();
    f.ExtractAndWait();
    // The second run was started inside the first end's handler, and its own end must not have
    // been delivered yet: one wait stands for one run.
    ASSERT_EQ(busyAtEnd, std::vector<bool>{false});
    f.ends.WaitForNext();
    EXPECT_EQ(busyAtEnd, (std::vector<bool>{false, false}));
    // The file is copied in both runs, so the selection outlasts a run and need not be made again.
    EXPECT_EQ(copied, 2);
    EXPECT_FALSE(f.decompressor->Failed()) << f.decompressor->LastError();
}

// A header can name any file as the next cabinet; a FIFO there must not
// hold the worker for ever.
TEST(CabDecompressor, NextCabinetThatIsNoRegularFileIsRefused) {
    TempFolder temp;
    std::filesystem::copy_file(FixturePath("good/set_first.cab"), temp.Path() / "set_first.cab");
    const auto fifo = temp.Path() / "set_second.cab";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Were the reader to open the FIFO and wait, this writer lets it go on
    // (to fail otherwise), so a regression fails instead of hanging.
    std::thread writer([&fifo] {
        // Opening a FIFO for writing blocks until a reader opens it, so this thread waits here
        // while the decompressor is being tested.
        const int handle = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (handle >= 0)
            ::close(handle);
    });
    const std::size_t descriptors = OpenDescriptors();
    Fixture f;
    // The set is listed whole when it is named, so the refusal comes before any run.
    ExpectCabError([&] { f.decompressor->SetCabFileName((temp.Path() / "set_first.cab").string()); },
                   cab_text::kNotAValidCabArchive, "part \"set_second.cab\" of the set: missing or unreadable");
    // Lets the writer out of its open; without a reader the join would wait for ever. O_NONBLOCK
    // keeps this open from blocking in turn if the writer has already gone. The reader is closed
    // only after the join, and with both ends closed the descriptor count can be compared.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    ::close(reader);
    EXPECT_EQ(f.decompressor->FileCount(), 0);
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// Every good fixture lists and extracts as cabextract extracts it; a damaged
// block is found on extraction, with the block named.
TEST(CabDecompressor, FixturesExtractAsCabextractDoes) {
    const struct {
        const char* cabinet;
        std::vector<std::string> listedFirst;
        const char* failure;
    } cases[] = {
        {"good/reserve_areas.cab", {"index.txt", "sub\\note.txt"}, nullptr},
        {"good/two_folders.cab", {"plain.txt", "packed.txt", "empty.txt"}, nullptr},
        {"good/set_first.cab", {"first.txt", "spanning.txt"}, nullptr},
        {"good/out_of_order.cab", {"entry31.txt"}, nullptr},
        {"hostile/block_checksum.cab", {"data.txt"}, "folder 0, block 1: checksum mismatch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cabinet);
        TempFolder temp;
        const auto folder = FixturePath(c.cabinet).parent_path();
        // The whole folder is copied, not just the cabinet, because a cabinet of a set looks for
        // the next one beside itself.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::copy_file(entry.path(), temp.Path() / entry.path().filename());
        const auto cabinet = temp.Path() / FixturePath(c.cabinet).filename();
        Fixture f;
        f.decompressor->SetCabFileName(cabinet.string());
        std::vector<std::string> listed;
        for (int i = 0; i < f.decompressor->FileCount(); ++i)
            listed.push_back(f.decompressor->Files(i).FileName);
        // Only the leading names are compared. Taking the smaller length cuts a long list but
        // never pads a short one with empty names, so a missing entry still fails.
        listed.resize(std::min(listed.size(), c.listedFirst.size()));
        EXPECT_EQ(listed, c.listedFirst);
        f.decompressor->SetTargetDir(temp.Folder("ours"));
        f.SelectAll();
        f.ExtractAndWait();
        if (c.failure) {
            EXPECT_EQ(f.decompressor->LastErrorKind(), TCabFailureKind::DamagedArchive);
            EXPECT_NE(f.decompressor->LastError().find(c.failure), std::string::npos) << f.decompressor->LastError();
            // Block 1 is the second one, so data was already unpacked when the mismatch was met.
            // Neither the entry nor a temporary file may remain.
            EXPECT_TRUE(std::filesystem::is_empty(temp.Path() / "ours"));
            continue;
        }
        ASSERT_FALSE(f.decompressor->Failed()) << f.decompressor->LastError();
        // Only what the cabinet lists is extracted; from a set's first
        // cabinet cabextract takes the later ones' files too.
        ASSERT_EQ(RunTool("cabextract -q -d " + Quote(temp.Path() / "theirs") + " " + Quote(cabinet)), 0);
        const auto ours = FilesUnder(temp.Path() / "ours");
        const auto theirs = FilesUnder(temp.Path() / "theirs");
        // One file for each listed entry; an entry lost or written over another would make the
        // numbers differ.
        EXPECT_EQ(ours.size(), static_cast<std::size_t>(f.decompressor->FileCount()));
        for (const auto& [name, contents] : ours) {
            // This has to stop the test, since at would throw for a name that is not there.
            ASSERT_EQ(theirs.count(name), 1u) << name;
            // Compared as a plain condition so that a mismatch prints the name and not the whole
            // contents.
            EXPECT_TRUE(contents == theirs.at(name)) << name;
        }
    }
}

// Packs and unpacks through Windows paths whose case differs from the folders on disk, such as
// C:\Stage for stage and C:\Restore for restore. The cabinet is even written under Backups and
// read back under backups, so both components must resolve names without regard to case.
TEST(CabComponents, WindowsPathsRoundTripThroughThePrefix) {
    const testsupport::HandMadePrefix prefix;
    const auto driveC = prefix.DriveC();
    WriteFile(driveC / "stage" / "index.txt", "index");
    WriteFile(driveC / "stage" / "store" / "inbox.dbx", RandomBytes(50000, 5));
    std::filesystem::create_directories(driveC / "backups");
    // Made beforehand because SetTargetDir refuses a folder that does not exist.
    std::filesystem::create_directories(driveC / "restore");

    // Declared after the prefix, so it is destroyed before the prefix goes away.
    QObject owner;
    auto* compressor = new TCabCompressor(&owner);
    compressor->Loaded();
    compressor->SetCabFileName("C:\\Backups\\15-12-2026 10-00-00.qvx");
    compressor->AddFiles("C:\\Stage\\", "*.*", true, false);
    // Attached before Compress is called, so that the end of even a very short run is not missed.
    cabtest::RunEnds compressed(*compressor);
    compressor->Compress();
    compressed.WaitForNext();
    EXPECT_FALSE(compressor->Failed()) << compressor->LastError();

    auto* decompressor = new TCabDecompressor(&owner);
    decompressor->Loaded();
    decompressor->SetCabFileName("C:\\backups\\15-12-2026 10-00-00.qvx");
    // Stops the test on a wrong count, since Files(1) throws when there is no second entry.
    ASSERT_EQ(decompressor->FileCount(), 2);
    EXPECT_EQ(decompressor->Files(1).FileName, "store\\inbox.dbx");
    decompressor->SetTargetDir("C:\\Restore\\");
    for (int i = 0; i < decompressor->FileCount(); ++i)
        decompressor->Files(i).SetSelected(true);
    cabtest::RunEnds ends(*decompressor);
    decompressor->Extract();
    ends.WaitForNext();
    EXPECT_FALSE(decompressor->Failed()) << decompressor->LastError();
    EXPECT_EQ(ReadFile(driveC / "restore" / "index.txt"), "index");
    EXPECT_EQ(ReadFile(driveC / "restore" / "store" / "inbox.dbx"), ReadFile(driveC / "stage" / "store" / "inbox.dbx"));
}

}  // namespace

// The shared helper runs the tests in place of gtest's stock main, and its result becomes the exit
// code of the process.
int main(int argc, char** argv) {
    return cabtest::RunComponentTests(argc, argv);
}
