// Damaged and hostile cabinets: every one ends in an error that says which
// check failed (or a sound extraction), never a crash or a hang, leaves no
// file open, and nothing lands outside the target folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cabinet_extraction_target.h"
#include "platform/cabinet/cabinet_format.h"
#include "platform/cabinet/entry_name.h"
#include "platform/cabinet/fci.h"
#include "platform/cabinet/fdi.h"
#include "platform/cabinet/host_file_callbacks.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

namespace fs = std::filesystem;
namespace hf = platform::cabinet::host_files;
using namespace platform::cabinet;
using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::TemporaryFolder;
using testsupport::WriteFile;
namespace fmt = platform::cabinet_format;

namespace {

// The same size and seed give the same text on every run. With five words to choose from it
// compresses well, unlike RandomBytes; the last word is cut off where the size is reached.
std::string Text(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    static const char* words[] = {"inbox ", "sent ", "drafts ", "outbox ", "deleted\r\n"};
    std::string text;
    while (text.size() < size)
        text += words[random() % 5];
    return text.substr(0, size);
}

// The cabinets after the first are part2.cab, part3.cab, ...
bool NameNextPart(PCCAB parameters, std::uint32_t, void*) {
    // iCab counts from 0 in the cabinets' headers and the file names count from 1, so the cabinet
    // with index 1 becomes part2.cab.
    std::snprintf(parameters->szCab, sizeof parameters->szCab, "part%d.cab", parameters->iCab + 1);
    return true;
}
// In the FCI interface the answer to statusCabinet is the size of the cabinet, so handing cb2 back
// accepts it as written. For the other reports any value but -1 means go on.
long Status(unsigned, std::uint32_t, std::uint32_t cb2, void*) {
    return static_cast<long>(cb2);
}

// The expected messages of the set test spell this number out, as 77 and, one higher, 78, so they
// have to change along with it.
constexpr std::uint16_t kSetId = 77;

// With the defaults, small members end up in a single cabinet. SIZE_MAX equals no member index, so
// no cabinet is closed early unless a test asks for it.
struct SetShape {
    std::uint32_t cabinetSize = CB_MAX_DISK;
    std::uint32_t folderThreshold = 50'000'000;
    // The cabinet is closed after this member, and the next one begun.
    std::size_t cabinetEndsAfter = SIZE_MAX;
};

// A cabinet set made by our writer from (stored name, data) pairs, as the
// bytes of its cabinets in order.
std::vector<std::string> MakeSet(const fs::path& work, const std::vector<std::pair<std::string, std::string>>& members,
                                 const SetShape& shape) {
    fs::path folder = work / "make";
    fs::create_directories(folder);
    CCAB parameters;
    parameters.cb = shape.cabinetSize;
    parameters.cbFolderThresh = shape.folderThreshold;
    parameters.setID = kSetId;
    std::snprintf(parameters.szCab, sizeof parameters.szCab, "part1.cab");
    std::snprintf(parameters.szCabPath, sizeof parameters.szCabPath, "%s/", folder.c_str());
    ERF error;
    HFCI context = FCICreate(&error, hf::FilePlaced, hf::Allocate, hf::Free, hf::Open, hf::Read, hf::Write, hf::Close,
                             hf::Seek, hf::Delete, hf::TemporaryFile, &parameters, nullptr);
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Source files are named by index, not by the stored name: some tests store names such as
        // ..\evil1.txt, which must not decide where this helper writes.
        fs::path source = folder / std::to_string(i);
        WriteFile(source, members[i].second);
        std::string path = source;
        std::string name = members[i].first;
        // EXPECT rather than ASSERT, because the fatal form returns without a value and this
        // function has to return one.
        EXPECT_TRUE(
            FCIAddFile(context, path.data(), name.data(), false, NameNextPart, Status, hf::OpenInfo, tcompTYPE_MSZIP));
        // Passing true closes the current cabinet and has the next one named, so the members that
        // follow go into a new cabinet that continues the set.
        if (i == shape.cabinetEndsAfter) {
            EXPECT_TRUE(FCIFlushCabinet(context, true, NameNextPart, Status));
        }
    }
    EXPECT_TRUE(FCIFlushCabinet(context, false, NameNextPart, Status));
    // The count is asked for while the context still exists, and it decides how many part files
    // are read back below.
    const int cabinets = FCICabinetsWritten(context);
    FCIDestroy(context);
    std::vector<std::string> set;
    for (int i = 1; i <= cabinets; ++i)
        set.push_back(ReadFile(folder / ("part" + std::to_string(i) + ".cab")));
    // Removing the folder lets a test call this again with the same work folder: the part names
    // repeat, and nothing of the earlier set is left to be read by mistake.
    fs::remove_all(folder);
    return set;
}

// A cabinet made by our writer from (stored name, data) pairs.
std::string MakeCabinet(const fs::path& work, const std::vector<std::pair<std::string, std::string>>& members,
                        std::uint32_t folderThreshold = 50'000'000) {
    std::vector<std::string> set = MakeSet(work, members, {.folderThreshold = folderThreshold});
    EXPECT_EQ(set.size(), 1u);
    return set.empty() ? std::string() : set.front();
}

// What the reader did through its file callbacks during one extraction.
struct FileWork {
    int opened = 0;
    int closed = 0;
    std::uint64_t bytesRead = 0;
};
// The open, read and close callbacks of FDI carry no user pointer, so their counts live outside
// the call. Each thread has a copy of its own: ExtractFrom sees what was done on the thread that
// called FDICopy.
thread_local FileWork fileWork;

// Failed opens are not counted, as no close follows them; otherwise the comparison of opened with
// closed would fail without a leak.
std::intptr_t CountingOpen(char* path, int flags, int permission) {
    std::intptr_t handle = hf::Open(path, flags, permission);
    if (handle != -1)
        ++fileWork.opened;
    return handle;
}

// The callback reports failure as -1 in an unsigned, the largest value there is. Adding it would
// ruin the sum, so it is left out.
unsigned CountingRead(std::intptr_t handle, void* buffer, unsigned count) {
    unsigned done = hf::Read(handle, buffer, count);
    if (done != static_cast<unsigned>(-1))
        fileWork.bytesRead += done;
    return done;
}

// Counts calls rather than successes, so a handle closed twice upsets the balance with opened just
// as a forgotten one does.
int CountingClose(std::intptr_t handle) {
    ++fileWork.closed;
    return hf::Close(handle);
}

// Handed to FDICopy as the user pointer, which SafeNotify gets back as note->pv. The strings in
// refused come from OpenExtractionTarget, and written counts the entries closed as complete, not
// those merely begun.
struct Extraction {
    fs::path target;
    std::string skip;  // an entry the caller declines
    std::vector<std::string> refused;
    int written = 0;
};

std::intptr_t SafeNotify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION note) {
    auto* state = static_cast<Extraction*>(note->pv);
    if (type == fdintCOPY_FILE) {
        if (note->psz1 == state->skip)
            return 0;
        std::intptr_t handle = OpenExtractionTarget(state->target, note->psz1, state->refused);
        // Targets are not opened through CountingOpen, so they are counted here. Zero tells FDI to
        // skip the entry and -1 to abort; neither stands for an open file, hence the strict
        // comparison.
        if (handle > 0)
            ++fileWork.opened;
        return handle;
    }
    if (type == fdintCLOSE_FILE_INFO) {
        CountingClose(note->hf);
        // FDI sends this notification once an entry's data is complete, so an entry that breaks
        // off halfway does not add to the count.
        ++state->written;
        return 1;
    }
    return 0;
}

struct Outcome {
    bool ok = false;
    int error = 0;
    std::string detail;
    FileWork work;
    Extraction extraction;
};

// Extracts from the cabinet work/name, and the cabinets it is followed by,
// into work/deep/down/target all entries but the one named skip.
Outcome ExtractFrom(const fs::path& work, std::string name, const std::string& skip) {
    Outcome outcome;
    // The target lies three levels below work so that a name which climbs out still lands where it
    // can be found: ..\..\..\evil4.txt would end up directly in work, which
    // ExpectNothingOutsideTarget walks through.
    outcome.extraction.target = work / "deep" / "down" / "target";
    outcome.extraction.skip = skip;
    fs::create_directories(outcome.extraction.target);
    ERF error;
    HFDI context = FDICreate(hf::Allocate, hf::Free, CountingOpen, CountingRead, hf::Write, CountingClose, hf::Seek,
                             cpuUNKNOWN, &error);
    std::string folder = work.string() + "/";
    // Reset right before FDICopy and copied right after it, so the counts of one extraction do not
    // run into those of the next on the same thread.
    fileWork = {};
    outcome.ok = FDICopy(context, name.data(), folder.data(), 0, SafeNotify, nullptr, &outcome.extraction);
    outcome.work = fileWork;
    // FDICreate was given the address of error, and FDICopy reports through it, so it is read
    // after the copy. The struct has to live until FDIDestroy.
    outcome.error = error.erfOper;
    outcome.detail = error.erfDetail;
    FDIDestroy(context);
    return outcome;
}

// Extracts cabinet bytes placed at work/cabinet.cab.
Outcome ExtractBytes(const fs::path& work, const std::string& cabinet, const std::string& skip = {}) {
    WriteFile(work / "cabinet.cab", cabinet);
    return ExtractFrom(work, "cabinet.cab", skip);
}

// Extracts a set placed as work/part1.cab, work/part2.cab, ... from its first
// cabinet.
Outcome ExtractSet(const fs::path& work, const std::vector<std::string>& set) {
    // The reader finds the second cabinet by the name stored in the first, so the files must be
    // called what NameNextPart called them when the set was made.
    for (std::size_t i = 0; i < set.size(); ++i)
        WriteFile(work / ("part" + std::to_string(i + 1) + ".cab"), set[i]);
    return ExtractFrom(work, "part1.cab", {});
}

// Without QVX_FIXTURES the path is relative, so the program then has to be started from the folder
// that contains tests/fixtures.
std::string Fixture(const std::string& name) {
    const char* fixtures = std::getenv("QVX_FIXTURES");
    return ReadFile(fs::path(fixtures ? fixtures : "tests/fixtures") / "cabinet" / name);
}

// Every file under work is the cabinet or lies inside the target folder.
void ExpectNothingOutsideTarget(const fs::path& work) {
    fs::path target = work / "deep" / "down" / "target";
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
        if (entry.is_directory() || entry.path() == work / "cabinet.cab")
            continue;
        // A path outside the target becomes relative by climbing: work/evil1.txt turns into
        // ../../../evil1.txt, while target/ok/good.txt stays ok/good.txt. Searching back from
        // position 0 looks at the very beginning alone, so dots further on do no harm.
        std::string relative = fs::relative(entry.path(), target).string();
        EXPECT_NE(relative.rfind("..", 0), 0u) << entry.path();
    }
}

struct Layout {
    std::uint32_t firstFolder;  // offset of the first folder entry
    std::uint32_t firstFile;    // offset of the first file entry
    std::uint32_t lastFile;     // offset of the last file entry
    std::uint32_t firstData;    // offset of the first data block
};

// Where each file entry of a cabinet begins.
std::vector<std::uint32_t> FileEntries(const std::string& cabinet) {
    auto* bytes = reinterpret_cast<const unsigned char*>(cabinet.data());
    std::vector<std::uint32_t> entries = {fmt::ReadU32(bytes + fmt::kOffsetFilesStart)};
    for (std::uint16_t i = 1; i < fmt::ReadU16(bytes + fmt::kOffsetFileCount); ++i)
        entries.push_back(entries.back() + fmt::kFileSize +
                          std::strlen(cabinet.data() + entries.back() + fmt::kFileSize) + 1);
    return entries;
}

// Where the file entry stored under name begins.
std::uint32_t EntryNamed(const std::string& cabinet, const std::string& name) {
    for (std::uint32_t entry : FileEntries(cabinet))
        if (cabinet.data() + entry + fmt::kFileSize == name)
            return entry;
    // The failure is not fatal, so the caller goes on with offset 0; the ASSERT on the folder
    // index that follows each use stops the test before anything is patched there.
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

Layout LayoutOf(const std::string& cabinet) {
    auto* bytes = reinterpret_cast<const unsigned char*>(cabinet.data());
    const std::vector<std::uint32_t> entries = FileEntries(cabinet);
    Layout layout;
    // The folder entries directly follow the fixed header only when the cabinet has no reserve and
    // names no neighbours. That holds for the single cabinets made by MakeCabinet, not for the
    // parts of a set.
    layout.firstFolder = fmt::kHeaderSize;
    layout.firstFile = entries.front();
    layout.lastFile = entries.back();
    layout.firstData = fmt::ReadU32(bytes + layout.firstFolder + fmt::kFolderOffsetDataStart);
    return layout;
}

// The caller keeps at + 2 within the string. The same goes for the three helpers below, with four
// bytes for the 32-bit ones.
std::uint16_t Get16(const std::string& bytes, std::size_t at) {
    return fmt::ReadU16(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    return fmt::ReadU32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

void Set16(std::string& bytes, std::size_t at, std::uint16_t value) {
    fmt::WriteU16(reinterpret_cast<unsigned char*>(bytes.data() + at), value);
}

void Set32(std::string& bytes, std::size_t at, std::uint32_t value) {
    fmt::WriteU32(reinterpret_cast<unsigned char*>(bytes.data() + at), value);
}

// Rewrites the first data block's checksum so a change to its fields gets
// past the checksum to the check behind it.
void Rechecksum(std::string& bytes, std::size_t block) {
    auto* at = reinterpret_cast<unsigned char*>(bytes.data() + block);
    // Both sizes are read back from the block because they enter the checksum too, so this has to
    // run after a test has changed them. Called earlier, the reader would stop at the checksum and
    // the intended check would not be reached.
    std::uint16_t compressed = fmt::ReadU16(at + fmt::kDataOffsetCompressedSize);
    std::uint16_t uncompressed = fmt::ReadU16(at + fmt::kDataOffsetUncompressedSize);
    // A damaged block may claim more bytes than the cabinet has left, such as 40000, so the sum is
    // kept to those that are there while the claimed size still goes in as a field.
    std::size_t available = std::min<std::size_t>(compressed, bytes.size() - block - fmt::kDataHeaderSize);
    fmt::WriteU32(at + fmt::kDataOffsetChecksum,
                  fmt::DataBlockChecksum(at + fmt::kDataHeaderSize, available, compressed, uncompressed));
}

// Takes the names of the previous cabinet and its disk out of a cabinet
// without a header reserve, with the flag that announces them: what follows
// moves forward, and the offsets to it with it.
void DropPreviousNames(std::string& bytes) {
    // The two names stand one after the other behind the fixed header, each ending in a NUL:
    // part1.cab takes 10 bytes, and the disk name begins right after it.
    std::size_t names = std::strlen(bytes.data() + fmt::kHeaderSize) + 1;
    names += std::strlen(bytes.data() + fmt::kHeaderSize + names) + 1;
    bytes.erase(fmt::kHeaderSize, names);
    // The flags lie in the fixed header, before the erased bytes, so their offset is still right.
    // The local copy keeps its old value, whose next-cabinet bit is needed below.
    const std::uint16_t flags = Get16(bytes, fmt::kOffsetFlags);
    Set16(bytes, fmt::kOffsetFlags, flags & ~fmt::kFlagPreviousCabinet);
    // Every offset that pointed behind the names shrinks by their length. One left as it was would
    // let a different check refuse the cabinet before the missing previous name is noticed.
    auto moveForward = [&bytes, names](std::size_t field) {
        Set32(bytes, field, Get32(bytes, field) - static_cast<std::uint32_t>(names));
    };
    moveForward(fmt::kOffsetCabinetSize);
    moveForward(fmt::kOffsetFilesStart);
    std::size_t folder = fmt::kHeaderSize;
    // When a next cabinet is announced, its name and disk now stand directly behind the header,
    // and the folder entries begin after those two strings.
    if (flags & fmt::kFlagNextCabinet)
        for (int name = 0; name < 2; ++name)
            folder += std::strlen(bytes.data() + folder) + 1;
    for (std::uint16_t i = 0; i < Get16(bytes, fmt::kOffsetFolderCount); ++i, folder += fmt::kFolderSize)
        moveForward(folder + fmt::kFolderOffsetDataStart);
}

// The expected messages rest on these sizes: a.txt covers 0 to 40000, b.bin goes on to 45000 and
// c.txt to 46000. That makes two blocks in one folder, of 32768 and 13232 bytes.
std::vector<std::pair<std::string, std::string>> Members() {
    return {{"a.txt", Text(40'000, 1)}, {"sub\\b.bin", RandomBytes(5000, 2)}, {"c.txt", Text(1000, 3)}};
}

// Every file the reader opened, target or cabinet, is closed again.
void ExpectNothingLeftOpen(const Outcome& outcome) {
    EXPECT_EQ(outcome.work.opened, outcome.work.closed);
}

TEST(CabinetHostile, LyingHeadersEndInTheRightError) {
    TemporaryFolder work;
    const std::string base = MakeCabinet(work.Path(), Members());
    const Layout layout = LayoutOf(base);
    // The undamaged cabinet has to extract first; otherwise every case below could fail for a
    // reason that has nothing to do with its damage.
    ASSERT_TRUE(ExtractBytes(work.Path(), base).ok);
    const std::string size = std::to_string(base.size());

    // The numbers in detail can be worked out from Members. 40000 without bit 15 is 7232, and 1000
    // without bit 9 is 488, so c.txt ends at 45488. Entries are judged by offset, not listing
    // order: when entry 0 moves far back, entry 1 at 40000 is reported as the first.
    struct Case {
        const char* title;
        std::function<void(std::string&)> damage;
        int expected;
        std::string detail;
    } cases[] = {
        {"signature", [](std::string& b) { b[3] = 'X'; }, FDIERROR_NOT_A_CABINET, "no MSCF signature"},
        {"shorter than a header", [](std::string& b) { b.resize(20); }, FDIERROR_NOT_A_CABINET,
         "shorter than a cabinet header (36 bytes)"},
        {"major version", [](std::string& b) { b[fmt::kOffsetVersionMajor] = 2; }, FDIERROR_UNKNOWN_CABINET_VERSION,
         "format version 2.3, only 1.x is read"},
        {"cabinet size past the file",
         [](std::string& b) { Set32(b, fmt::kOffsetCabinetSize, static_cast<std::uint32_t>(b.size() + 1)); },
         FDIERROR_CORRUPT_CABINET, "in the header, but the file holds " + size + " bytes"},
        {"cabinet size below a header", [](std::string& b) { Set32(b, fmt::kOffsetCabinetSize, 10); },
         FDIERROR_CORRUPT_CABINET, "cabinet size 10 is smaller than a header"},
        {"file entries past the end", [](std::string& b) { Set32(b, fmt::kOffsetFilesStart, 0xFFFFFF00); },
         FDIERROR_CORRUPT_CABINET, "file entries at 4294967040, outside the cabinet's " + size + " bytes"},
        {"too many file entries", [](std::string& b) { Set16(b, fmt::kOffsetFileCount, 60000); },
         FDIERROR_CORRUPT_CABINET, "file entry 3: "},
        {"too many folders", [](std::string& b) { Set16(b, fmt::kOffsetFolderCount, 5000); }, FDIERROR_CORRUPT_CABINET,
         "5000 folder entries run past the cabinet's end"},
        {"reserve larger than allowed",
         [](std::string& b) {
             // Setting the flag alone makes the reader take the bytes behind the fixed header,
             // really the first folder entry, as reserve sizes. The header reserve among them is
             // then set above the limit of 60000.
             Set16(b, fmt::kOffsetFlags, fmt::kFlagReservePresent);
             Set16(b, fmt::kHeaderSize + fmt::kReserveOffsetHeader, 65000);
         },
         FDIERROR_CORRUPT_CABINET, "header reserve 65000 is larger than 60000"},
        {"folder data past the end",
         [&](std::string& b) {
             Set32(b, layout.firstFolder + fmt::kFolderOffsetDataStart, static_cast<std::uint32_t>(b.size() + 100));
         },
         FDIERROR_CORRUPT_CABINET, "folder 0: 2 blocks at " + std::to_string(base.size() + 100) + " run past"},
        {"folder data inside the header",
         [&](std::string& b) { Set32(b, layout.firstFolder + fmt::kFolderOffsetDataStart, 20); },
         FDIERROR_CORRUPT_CABINET, "folder 0: data at 20, inside the header"},
        {"folder with too many blocks",
         [&](std::string& b) { Set16(b, layout.firstFolder + fmt::kFolderOffsetBlockCount, 60000); },
         FDIERROR_CORRUPT_CABINET, "folder 0: 60000 blocks at"},
        {"folder with an unbuilt method",
         [&](std::string& b) { Set16(b, layout.firstFolder + fmt::kFolderOffsetCompression, tcompTYPE_LZX); },
         FDIERROR_BAD_COMPR_TYPE, "folder 0, compression type 3 is not supported"},
        {"file in a folder that does not exist",
         [&](std::string& b) { Set16(b, layout.firstFile + fmt::kFileOffsetFolderIndex, 7); }, FDIERROR_CORRUPT_CABINET,
         "file entry 0: folder 7 of 1"},
        {"file continued from a cabinet the header does not name",
         [&](std::string& b) { Set16(b, layout.firstFile + fmt::kFileOffsetFolderIndex, fmt::kContinuedFromPrevious); },
         FDIERROR_CORRUPT_CABINET, "file entry 0: continued from a previous cabinet, but the header names no"},
        {"file longer than its folder",
         [&](std::string& b) { Set32(b, layout.lastFile + fmt::kFileOffsetSize, 0x7FFFFFFF); },
         FDIERROR_CORRUPT_CABINET, "file entry 2 \"c.txt\": folder 0, block 2: past the folder's last block"},
        {"file starting past its folder",
         [&](std::string& b) { Set32(b, layout.firstFile + fmt::kFileOffsetFolderStart, 0x10000000); },
         FDIERROR_CORRUPT_CABINET, "file entry 1: the first in folder 0, begins at 40000 instead of 0"},
        {"first file not at its folder's start",
         [&](std::string& b) { Set32(b, layout.firstFile + fmt::kFileOffsetFolderStart, 16); },
         FDIERROR_CORRUPT_CABINET, "file entry 0: the first in folder 0, begins at 16 instead of 0"},
        {"a file size that lost a bit leaves a gap before the next",
         [&](std::string& b) { Set32(b, layout.firstFile + fmt::kFileOffsetSize, 40'000 & ~(1u << 15)); },
         FDIERROR_CORRUPT_CABINET, "file entry 1: begins at 40000 in folder 0, but file entry 0 ends at 7232"},
        {"the last file's size that lost a bit leaves data after it",
         [&](std::string& b) { Set32(b, layout.lastFile + fmt::kFileOffsetSize, 1000 & ~(1u << 9)); },
         FDIERROR_CORRUPT_CABINET,
         "file entry 2 \"c.txt\": folder 0, block 1: data goes on past 45488, where this entry ends"},
        {"an empty last file past its folder's data",
         [&](std::string& b) {
             // An empty entry ends where it begins, here at 50000, while the folder's data ends at
             // 46000. There is no byte to miss while reading, so this needs a check of its own.
             Set32(b, layout.lastFile + fmt::kFileOffsetSize, 0);
             Set32(b, layout.lastFile + fmt::kFileOffsetFolderStart, 50'000);
         },
         FDIERROR_CORRUPT_CABINET,
         "file entry 2 \"c.txt\": folder 0, its data ends at 46000, before this entry's end at 50000"},
        {"file offset and size overflow",
         [&](std::string& b) {
             // 256 + 4294967280 is 4294967536, past 4 GiB. In 32 bits the sum would wrap to 240
             // and look like a harmless small end.
             Set32(b, layout.firstFile + fmt::kFileOffsetSize, 0xFFFFFFF0);
             Set32(b, layout.firstFile + fmt::kFileOffsetFolderStart, 0x100);
         },
         FDIERROR_CORRUPT_CABINET, "file entry 0: offset 256 and size 4294967280 pass the format's 4 GiB"},
        {"files over the same data",
         [&](std::string& b) { Set32(b, layout.lastFile + fmt::kFileOffsetFolderStart, 100); },
         FDIERROR_CORRUPT_CABINET, "file entry 2: overlaps file entry 0 in folder 0"},
        {"empty name", [&](std::string& b) { b[layout.firstFile + fmt::kFileSize] = '\0'; }, FDIERROR_CORRUPT_CABINET,
         "file entry 0: empty name"},
        {"checksum", [&](std::string& b) { b[layout.firstData + fmt::kDataOffsetChecksum] ^= 0x55; },
         FDIERROR_CORRUPT_CABINET, "file entry 0 \"a.txt\": folder 0, block 0: checksum mismatch"},
        {"compressed block too large",
         [&](std::string& b) {
             Set16(b, layout.firstData + fmt::kDataOffsetCompressedSize, 40000);
             Rechecksum(b, layout.firstData);
         },
         FDIERROR_CORRUPT_CABINET, "block 0: compressed size 40000 is larger than 38912"},
        {"uncompressed block too large",
         [&](std::string& b) {
             Set16(b, layout.firstData + fmt::kDataOffsetUncompressedSize, 40000);
             Rechecksum(b, layout.firstData);
         },
         FDIERROR_CORRUPT_CABINET, "block 0: uncompressed size 40000 is larger than 32768"},
        {"block inflating past its declared size",
         [&](std::string& b) {
             // The block really holds 32768 bytes. Declaring 100 checks that inflating stops at
             // the declared size instead of running on over the buffer.
             Set16(b, layout.firstData + fmt::kDataOffsetUncompressedSize, 100);
             Rechecksum(b, layout.firstData);
         },
         FDIERROR_MDI_FAIL, "block 0: inflates past its declared 100 bytes"},
        {"block without its signature",
         [&](std::string& b) {
             b[layout.firstData + fmt::kDataHeaderSize] = 'X';
             Rechecksum(b, layout.firstData);
         },
         FDIERROR_MDI_FAIL, "block 0: no CK signature"},
        {"garbage deflate data",
         [&](std::string& b) {
             // Starting behind the CK signature leaves that check satisfied, so the damage reaches
             // the inflater. The first 0xFF sets both block type bits, a type that deflate
             // reserves.
             for (std::size_t i = fmt::kMsZipSignatureSize; i < 40; ++i)
                 b[layout.firstData + fmt::kDataHeaderSize + i] = static_cast<char>(0xFF);
             Rechecksum(b, layout.firstData);
         },
         FDIERROR_MDI_FAIL, "block 0: deflate data damaged ("},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        TemporaryFolder run;
        std::string damaged = base;
        testCase.damage(damaged);
        Outcome outcome = ExtractBytes(run.Path(), damaged);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, testCase.expected);
        // detail is a part of the message, so a case names what identifies its check and leaves
        // out the rest, such as the inflater's own wording.
        EXPECT_NE(outcome.detail.find(testCase.detail), std::string::npos) << outcome.detail;
        ExpectNothingLeftOpen(outcome);
        ExpectNothingOutsideTarget(run.Path());
    }
}

TEST(CabinetHostile, CabinetCutShortAlwaysFails) {
    TemporaryFolder work;
    // A folder threshold below the 40,000 bytes of a.txt asks the writer to begin another folder,
    // so that cuts may fall into different folders as well as between blocks.
    const std::string base = MakeCabinet(work.Path(), Members(), 20'000);
    // The length stays below the full size, so at least one byte is missing in every round and
    // success is always wrong. The step of 97 keeps the number of extractions down.
    for (std::size_t length = 0; length < base.size(); length += 97) {
        SCOPED_TRACE(length);
        // Length 0 is the one cut shorter than the 36-byte header. It has no size field to adjust,
        // so both rounds use the same bytes there.
        for (bool sizeAdjusted : {false, true}) {
            std::string cut = base.substr(0, length);
            // With the header's size made to agree, the reader has to notice
            // the missing blocks themselves.
            if (sizeAdjusted && cut.size() >= fmt::kHeaderSize)
                Set32(cut, fmt::kOffsetCabinetSize, static_cast<std::uint32_t>(cut.size()));
            TemporaryFolder run;
            Outcome outcome = ExtractBytes(run.Path(), cut);
            EXPECT_FALSE(outcome.ok);
            EXPECT_NE(outcome.error, FDIERROR_NONE);
            EXPECT_FALSE(outcome.detail.empty());
            ExpectNothingLeftOpen(outcome);
            ExpectNothingOutsideTarget(run.Path());
        }
    }
}

TEST(CabinetHostile, EveryDamagedByteEndsCleanly) {
    TemporaryFolder work;
    // Two short texts keep the cabinet small, since the loop runs one whole extraction for every
    // byte of it.
    const std::string base = MakeCabinet(work.Path(), {{"x.txt", Text(300, 4)}, {"y\\z.txt", Text(200, 5)}}, 100);
    for (std::size_t at = 0; at < base.size(); ++at) {
        SCOPED_TRACE(at);
        std::string damaged = base;
        // 0xA5 is not zero, so the exclusive or changes the byte whatever its value was.
        damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
        TemporaryFolder run;
        Outcome outcome = ExtractBytes(run.Path(), damaged);
        // Success is allowed here, as a changed byte need not make the data wrong. What must hold
        // is agreement: success comes with no error code and no message, failure with both.
        EXPECT_EQ(outcome.ok, outcome.error == FDIERROR_NONE);
        EXPECT_EQ(outcome.ok, outcome.detail.empty()) << outcome.detail;
        ExpectNothingLeftOpen(outcome);
        ExpectNothingOutsideTarget(run.Path());
    }
}

// Entries listed in any order cost one pass over their folder; entries over
// the same data, each of which would cost another, are refused.
TEST(CabinetHostile, EachFolderIsDecodedOnce) {
    TemporaryFolder work;
    const std::string reversed = Fixture("good/out_of_order.cab");
    Outcome outcome = ExtractBytes(work.Path(), reversed);
    ASSERT_TRUE(outcome.ok) << outcome.detail;
    EXPECT_EQ(outcome.extraction.written, 32);
    // The first, a middle and the last entry stand for all 32. For k = 0 the file is entry00.txt
    // and its text begins with the nine characters "entry 00:", the length compared below.
    for (int k : {0, 17, 31}) {
        char name[16], start[16];
        std::snprintf(name, sizeof name, "entry%02d.txt", k);
        std::snprintf(start, sizeof start, "entry %02d:", k);
        EXPECT_EQ(ReadFile(outcome.extraction.target / name).substr(0, 9), start);
    }
    // The directory is read once and each block once: decoding each entry's
    // folder from its start would read some sixteen times the cabinet.
    EXPECT_LE(outcome.work.bytesRead, 2 * reversed.size());

    TemporaryFolder other;
    Outcome overlapping = ExtractBytes(other.Path(), Fixture("hostile/overlapping_entries.cab"));
    EXPECT_FALSE(overlapping.ok);
    EXPECT_EQ(overlapping.detail, "file entry 1: overlaps file entry 0 in folder 0");
    // The overlap shows in the directory alone, so the refusal comes before the first entry is
    // handed over.
    EXPECT_EQ(overlapping.extraction.written, 0);
    ExpectNothingLeftOpen(overlapping);
}

// Blocks are read ahead of the data being written out, but damage is
// reported only where its data is wanted: the entry before it comes out
// whole, and skipping the entry over it costs nothing.
TEST(CabinetHostile, DamageIsReportedWhereItsDataIsWanted) {
    TemporaryFolder work;
    const std::string first = Text(40'000, 6);
    std::string cabinet = MakeCabinet(work.Path(), {{"a.txt", first}, {"b.txt", Text(30'000, 7)}});
    const Layout layout = LayoutOf(cabinet);
    auto* bytes = reinterpret_cast<const unsigned char*>(cabinet.data());
    const std::uint16_t blocks = fmt::ReadU16(bytes + layout.firstFolder + fmt::kFolderOffsetBlockCount);
    // 70,000 bytes make three blocks, ending at 32768, 65536 and 70000. a.txt ends at 40000 in
    // block 1, so block 2 belongs to b.txt alone and can be damaged without touching a.txt.
    ASSERT_EQ(blocks, 3);
    // Blocks have no index, so the last one is reached by stepping over header and compressed data
    // of those before it: two steps for three blocks.
    std::size_t last = layout.firstData;
    for (int i = 0; i + 1 < blocks; ++i)
        last += fmt::kDataHeaderSize + fmt::ReadU16(bytes + last + fmt::kDataOffsetCompressedSize);
    // Offset 4 lies behind the two signature bytes, inside the compressed data. The checksum is
    // deliberately not renewed, since the mismatch is what the test waits for.
    cabinet[last + fmt::kDataHeaderSize + 4] ^= 0x55;

    TemporaryFolder all;
    Outcome outcome = ExtractBytes(all.Path(), cabinet);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.detail, "file entry 1 \"b.txt\": folder 0, block 2: checksum mismatch");
    EXPECT_EQ(ReadFile(outcome.extraction.target / "a.txt"), first);
    ExpectNothingLeftOpen(outcome);

    TemporaryFolder some;
    Outcome skipping = ExtractBytes(some.Path(), cabinet, "b.txt");
    EXPECT_TRUE(skipping.ok) << skipping.detail;
    EXPECT_EQ(ReadFile(skipping.extraction.target / "a.txt"), first);
    ExpectNothingLeftOpen(skipping);
}

// Many blocks are decoded ahead, on other cores: damage in one of them still
// waits until its data is wanted, after every block before it has come out,
// and is the same refusal whichever check finds it.
TEST(CabinetHostile, DamageDecodedAheadWaitsForItsBlock) {
    constexpr std::size_t kBlock = 32768;
    TemporaryFolder work;
    // a.txt ends 500 bytes into block 10, and b.txt runs from there to 500 bytes into block 13.
    // Blocks 11 to 13, damaged below, therefore carry data of b.txt alone, and a.txt must come out
    // whole.
    const std::string first = Text(10 * kBlock + 500, 8);
    const std::string made = MakeCabinet(work.Path(), {{"a.txt", first}, {"b.txt", Text(3 * kBlock, 9)}});
    const Layout layout = LayoutOf(made);
    // Walks the undamaged cabinet. The damage below changes no lengths, so the offset holds for
    // the damaged copy as well.
    auto blockAt = [&made, &layout](int number) {
        std::size_t at = layout.firstData;
        for (int i = 0; i < number; ++i)
            at += fmt::kDataHeaderSize +
                  fmt::ReadU16(reinterpret_cast<const unsigned char*>(made.data()) + at + fmt::kDataOffsetCompressedSize);
        return at;
    };
    struct Case {
        const char* what;
        int block;
        std::function<void(std::string&, std::size_t)> damage;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"checksum", 12, [](std::string& b, std::size_t at) { b[at + fmt::kDataHeaderSize + 9] ^= 0x55; },
         "file entry 1 \"b.txt\": folder 0, block 12: checksum mismatch"},
        {"block type", 11,
         [](std::string& b, std::size_t at) {
             // The low three bits of a deflate block are the final flag and the type. 0x07 sets
             // all three, which gives the reserved type 3; the new checksum lets the block get as
             // far as the inflater.
             b[at + fmt::kDataHeaderSize + fmt::kMsZipSignatureSize] = 0x07;
             Rechecksum(b, at);
         },
         "file entry 1 \"b.txt\": folder 0, block 11: deflate data damaged (invalid block type or lengths)"},
        {"signature", 13,
         [](std::string& b, std::size_t at) {
             b[at + fmt::kDataHeaderSize] = 'X';
             Rechecksum(b, at);
         },
         "file entry 1 \"b.txt\": folder 0, block 13: no CK signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string cabinet = made;
        c.damage(cabinet, blockAt(c.block));
        TemporaryFolder target;
        Outcome outcome = ExtractBytes(target.Path(), cabinet);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.detail, c.detail);
        EXPECT_EQ(ReadFile(outcome.extraction.target / "a.txt"), first);
        // The good blocks at the beginning of b.txt may already have been written out, but the
        // entry must not be closed as complete.
        EXPECT_EQ(outcome.extraction.written, 1);
        ExpectNothingLeftOpen(outcome);
    }
}

// A size that lost a bit: before the last entry of a folder it leaves a gap,
// refused before anything is extracted; as the last it leaves data no entry
// owns, refused before that entry is handed over as complete.
TEST(CabinetHostile, AFileSizeThatLostABitIsFound) {
    // The gap of the first fixture is 98304 - 65536 = 32768, a single bit of the size. It shows in
    // the directory, so nothing is written; the data left over in the second shows at the last
    // entry, after one file has come out.
    const struct {
        const char* fixture;
        const char* detail;
        int written;
    } cases[] = {
        {"hostile/gap_between_entries.cab", "file entry 1: begins at 98304 in folder 0, but file entry 0 ends at 65536",
         0},
        {"hostile/data_after_last_entry.cab",
         "file entry 1 \"0_0.dbx\": folder 0, block 2: data goes on past 70536, where this entry ends", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        TemporaryFolder work;
        Outcome outcome = ExtractBytes(work.Path(), Fixture(c.fixture));
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, FDIERROR_CORRUPT_CABINET);
        EXPECT_EQ(outcome.detail, c.detail);
        EXPECT_EQ(outcome.extraction.written, c.written);
        ExpectNothingLeftOpen(outcome);
    }
}

// A next cabinet that is not the one the set goes on with is refused,
// named, when it is opened: after the entries the first cabinet holds whole,
// before any entry that would take data from it.
TEST(CabinetHostile, ACabinetThatDoesNotFollowInTheSetIsRefused) {
    TemporaryFolder work;
    const std::string first = Text(3000, 10);
    // The first cabinet's last folder goes on through the second into the
    // third: b.bin runs through all three, first in a folder of its own.
    const std::vector<std::string> runningOn =
        MakeSet(work.Path(), {{"a.txt", first}, {"b.bin", RandomBytes(70'000, 11)}, {"c.txt", Text(2000, 12)}},
                {.cabinetSize = 30'000, .folderThreshold = 1});
    // The first cabinet is closed after a.txt: each folder ends where it began.
    const std::vector<std::string> closedAfterFirst =
        MakeSet(work.Path(), {{"a.txt", first}, {"b.txt", Text(2000, 13)}}, {.cabinetEndsAfter = 0});
    // Later lines index the second cabinet of each set, so the number of parts is settled first.
    // 70,000 random bytes hardly shrink and so need three cabinets of 30,000.
    ASSERT_EQ(runningOn.size(), 3u);
    ASSERT_EQ(closedAfterFirst.size(), 2u);
    // In a cabinet of the set the folder index of a file also says whether it is continued. This
    // is the field's own offset, which the patches below overwrite; the checks after it make sure
    // that the writer set what they assume.
    const std::uint32_t runningEntry = EntryNamed(runningOn[1], "b.bin") + fmt::kFileOffsetFolderIndex;
    ASSERT_EQ(Get16(runningOn[1], runningEntry), fmt::kContinuedPreviousAndNext);
    const std::uint32_t closedEntry = EntryNamed(closedAfterFirst[1], "b.txt") + fmt::kFileOffsetFolderIndex;
    ASSERT_EQ(Get16(closedAfterFirst[1], closedEntry), 0);
    // Both sets must extract whole before they are patched. b.bin is listed in all three cabinets
    // of the first set but handed over once, hence three files and not five.
    for (const auto& [set, files] : {std::pair{&runningOn, 3}, std::pair{&closedAfterFirst, 2}}) {
        TemporaryFolder run;
        Outcome whole = ExtractSet(run.Path(), *set);
        ASSERT_TRUE(whole.ok) << whole.detail;
        ASSERT_EQ(whole.extraction.written, files);
    }

    // The number in these messages is the cabinet's index, counted from 0, so part2.cab is
    // expected to be number 1.
    const std::string which = "next cabinet \"part2.cab\": ";
    struct Case {
        const char* title;
        const std::vector<std::string>& set;
        std::function<void(std::string&)> patch;
        std::string detail;
    } cases[] = {
        {"of another set, in the middle of a file", runningOn,
         [](std::string& b) { Set16(b, fmt::kOffsetSetId, kSetId + 1); },
         which + "number 1 of set 78, not number 1 of set 77"},
        {"numbered two further, in the middle of a file", runningOn,
         [](std::string& b) { Set16(b, fmt::kOffsetCabinetIndex, 2); },
         which + "number 2 of set 77, not number 1 of set 77"},
        {"numbered as the first again", closedAfterFirst, [](std::string& b) { Set16(b, fmt::kOffsetCabinetIndex, 0); },
         which + "number 0 of set 77, not number 1 of set 77"},
        {"naming no previous cabinet", closedAfterFirst, DropPreviousNames, which + "names no previous cabinet"},
        {"not going on with the folder left open", runningOn,
         [&](std::string& b) { Set16(b, runningEntry, fmt::kContinuedToNext); },
         which + "does not go on with the last folder"},
        {"going on with a folder that ended", closedAfterFirst,
         [&](std::string& b) { Set16(b, closedEntry, fmt::kContinuedFromPrevious); },
         which + "goes on with a folder that ended before it"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        // The case refers to a set shared with other cases, so the patch works on a copy. Only the
        // second cabinet is changed; the first stays valid and must give up a.txt.
        std::vector<std::string> set = testCase.set;
        testCase.patch(set[1]);
        TemporaryFolder run;
        Outcome outcome = ExtractSet(run.Path(), set);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.error, FDIERROR_WRONG_CABINET);
        EXPECT_NE(outcome.detail.find(testCase.detail), std::string::npos) << outcome.detail;
        // a.txt alone was handed over, and whole.
        EXPECT_EQ(outcome.extraction.written, 1);
        EXPECT_EQ(ReadFile(outcome.extraction.target / "a.txt"), first);
        ExpectNothingLeftOpen(outcome);
    }
}

TEST(CabinetHostile, NamesThatWouldLeaveTheTargetAreRefused) {
    TemporaryFolder work;
    // Names are stored as given, so the reader's side has to refuse them. The one harmless entry
    // stands near the end to show that extraction goes on after a refusal and that a further bad
    // name is still caught.
    const std::vector<std::pair<std::string, std::string>> members = {
        {"..\\evil1.txt", "1"},
        {"sub\\..\\..\\evil2.txt", "2"},
        {"\\absolute.txt", "3"},
        {"C:\\drive.txt", "4"},
        {"/etc/evil3", "5"},
        {"..", "6"},
        {"sub\\\\double.txt", "7"},
        {"ok\\good.txt", "good"},
        {"..\\..\\..\\evil4.txt", "8"},
    };
    std::string cabinet = MakeCabinet(work.Path(), members);
    TemporaryFolder run;
    Outcome outcome = ExtractBytes(run.Path(), cabinet);
    // A refused name makes the entry skipped, not the extraction failed: of nine members one is
    // written and eight are listed as refused.
    ASSERT_TRUE(outcome.ok) << outcome.detail;
    EXPECT_EQ(outcome.extraction.written, 1);
    EXPECT_EQ(outcome.extraction.refused.size(), members.size() - 1);
    EXPECT_EQ(ReadFile(outcome.extraction.target / "ok" / "good.txt"), "good");
    ExpectNothingOutsideTarget(run.Path());
}

TEST(CabinetEntryName, StoredNamesBecomeSafeRelativePaths) {
    // nullopt means refused. Both slashes separate, and the rules apply to whole components:
    // name..with..dots passes while a\..\b does not, even though it would stay inside. Empty
    // components, a leading or trailing separator and a colon are refused as well.
    struct Case {
        const char* stored;
        std::optional<std::string> expected;
    } cases[] = {
        {"index.txt", "index.txt"},
        {"sub\\deeper\\a.txt", "sub/deeper/a.txt"},
        {"sub/mixed\\a.txt", "sub/mixed/a.txt"},
        {"Документы\\письмо.txt", "Документы/письмо.txt"},
        {"name..with..dots", "name..with..dots"},
        {"", std::nullopt},
        {"..", std::nullopt},
        {".", std::nullopt},
        {"..\\a", std::nullopt},
        {"a\\..\\b", std::nullopt},
        {"a\\.\\b", std::nullopt},
        {"\\a", std::nullopt},
        {"/a", std::nullopt},
        {"a\\", std::nullopt},
        {"a\\\\b", std::nullopt},
        {"C:\\a", std::nullopt},
        {"C:a", std::nullopt},
        {"a:stream", std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.stored);
        EXPECT_EQ(platform::EntryNameToRelativePath(testCase.stored), testCase.expected);
    }
}

}  // namespace
