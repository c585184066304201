// Round trips through the cabinet writer and reader, and both directions of
// interoperation with cabinet tools no one here wrote.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <isa-l/igzip_lib.h>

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
using testsupport::ReadFile;
using testsupport::TemporaryFolder;
using testsupport::WriteFile;

namespace {

// Zeros has no branch of its own in Make: the string starts out filled with zero bytes and stays
// that way.
enum class Content { Text, Random, Zeros };

// The result depends on the arguments alone, since std::mt19937 gives the same sequence for the
// same seed on every platform. A test can therefore build its expected data once and compare it
// byte for byte. Size 0 gives an empty string for each kind.
std::string Make(Content kind, std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    if (kind == Content::Random) {
        for (auto& c : data)
            c = static_cast<char>(random());
    } else if (kind == Content::Text) {
        // The 9 in the modulo below is the length of this table, so the two must change together.
        static const char* words[] = {"mail ",    "store ",  "folder ",  "identity ", "message ",
                                      "rule\r\n", "Outbox ", "account ", "signature "};
        std::string text;
        // The last word may run past size, so the text is cut afterwards and can end in the middle
        // of a word.
        while (text.size() < size)
            text += words[random() % 9];
        data = text.substr(0, size);
    }
    return data;
}

// Returns the raw status of std::system, not a plain exit code, so callers compare it with 0 and
// nothing else. A tool that is not installed also gives a nonzero status. In a chain such as "cd x
// && tool", the redirection covers the last command only.
int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// Single quotes keep the shell from splitting or expanding the path; the path itself must not
// contain one.
std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

struct Member {
    std::string storedName;  // with backslashes
    std::string data;
    // Cabinets store DOS times, which count in steps of two seconds. Only an even value can come
    // back unchanged, as the round-trip test demands, so a different default must be even too.
    std::time_t modified = 1'600'000'000;  // 2020-09-13
};

struct PackResult {
    bool ok = false;
    ERF error;
    int cabinets = 0;
    int nextCabinetCalls = 0;
};

// The tests fill this by position, as in {tcompTYPE_MSZIP, CB_MAX_DISK, 50'000'000, 3, 0}. Moving
// a field or adding one in the middle would silently change what those lists mean.
struct PackOptions {
    TCOMP compression = tcompTYPE_MSZIP;
    std::uint32_t maxSize = CB_MAX_DISK;
    std::uint32_t folderThreshold = 50'000'000;
    // Zero sets no limit below the format's own: with this default the first cabinet of a set
    // still takes 65,535 files.
    unsigned filesMax = 0;
    unsigned dataBlocksMax = 0;
};

// Handed to the writer as its user pointer and cast back in NextCabinet, so it must outlive the
// compression context.
struct PackState {
    fs::path folder;
    int nextCabinetCalls = 0;
};

// Names the cabinet that follows a full one. The first is called part1.cab by the tests, and iCab
// counts from zero with the new cabinet already included: 1 at the first call gives part2.cab.
// Returning true lets the writer go on.
bool NextCabinet(PCCAB parameters, std::uint32_t, void* user) {
    auto* state = static_cast<PackState*>(user);
    ++state->nextCabinetCalls;
    std::snprintf(parameters->szCab, sizeof parameters->szCab, "part%d.cab", parameters->iCab + 1);
    std::snprintf(parameters->szDisk, sizeof parameters->szDisk, "%d", parameters->iCab);
    return true;
}

// Must not return -1, which stops the writer, as AbortingStatus shows. Where long has 64 bits, no
// 32-bit size can turn into that value.
long Status(unsigned, std::uint32_t, std::uint32_t cb2, void*) {
    return static_cast<long>(cb2);
}

// A compression context writing the cabinet into state.folder; FCICreate
// keeps its own copy of the parameters.
HFCI CreatePacker(const std::string& cabinet, PackState& state, ERF& error, const PackOptions& options = {}) {
    CCAB parameters;
    parameters.cb = options.maxSize;
    parameters.cbFolderThresh = options.folderThreshold;
    parameters.cFilesMax = options.filesMax;
    parameters.cDataBlocksMax = options.dataBlocksMax;
    std::snprintf(parameters.szCab, sizeof parameters.szCab, "%s", cabinet.c_str());
    // The path ends in a slash because the cabinet name is appended to it directly. snprintf cuts
    // a string that is too long for its field and does not write past it.
    std::snprintf(parameters.szCabPath, sizeof parameters.szCabPath, "%s/", state.folder.c_str());
    std::snprintf(parameters.szDisk, sizeof parameters.szDisk, "Disk1");
    // error and state go in by address, so the caller has to keep both alive and in place until
    // FCIDestroy.
    return FCICreate(&error, hf::FilePlaced, hf::Allocate, hf::Free, hf::Open, hf::Read, hf::Write, hf::Close, hf::Seek,
                     hf::Delete, hf::TemporaryFile, &parameters, &state);
}

// Writes members as source files under work/src and packs them into
// work/out/<cabinet>.
PackResult Pack(const fs::path& work, const std::string& cabinet, const std::vector<Member>& members,
                const PackOptions& options = {}) {
    PackState state{work / "out"};
    fs::create_directories(state.folder);
    std::vector<fs::path> sources;
    // Source files are named by their index, so backslashes and non-ASCII letters in a stored name
    // never reach the host file system here. It also means that the name in the cabinet can come
    // only from the name argument of FCIAddFile.
    for (std::size_t i = 0; i < members.size(); ++i) {
        fs::path source = work / "src" / std::to_string(i);
        WriteFile(source, members[i].data);
        // The time is set after the content is written, because writing would move it to the
        // present again.
        timeval times[2] = {{members[i].modified, 0}, {members[i].modified, 0}};
        utimes(source.c_str(), times);
        sources.push_back(source);
    }

    PackResult result;
    HFCI context = CreatePacker(cabinet, state, result.error, options);
    // ok is still false here, and result.error holds whatever FCICreate reported.
    if (!context)
        return result;
    result.ok = true;
    // The first failure ends the loop, so result.error keeps describing that failure and no later
    // call can replace it.
    for (std::size_t i = 0; i < members.size() && result.ok; ++i) {
        // The call takes writable char pointers while members is const, hence the local copies.
        std::string source = sources[i];
        std::string name = members[i].storedName;
        result.ok = FCIAddFile(context, source.data(), name.data(), false, NextCabinet, Status, hf::OpenInfo,
                               options.compression);
    }
    // Adding files does not finish a cabinet; the flush does. With no members the loop above never
    // runs and the flush alone produces the empty cabinet. After a failed add it is skipped.
    if (result.ok)
        result.ok = FCIFlushCabinet(context, false, NextCabinet, Status);
    // The count is asked of the context, so this has to come before FCIDestroy.
    result.cabinets = FCICabinetsWritten(context);
    FCIDestroy(context);
    result.nextCabinetCalls = state.nextCabinetCalls;
    return result;
}

struct Extracted {
    std::string data;
    std::uint16_t attributes = 0;
    std::time_t modified = 0;
};

// Shared by all notifications of one FDICopy call, which carries its address as the user pointer.
// An entry in files is created when the target is opened and completed when it is closed, so a
// file that was begun but not finished shows up with empty data.
struct ExtractState {
    fs::path target;
    std::map<std::string, Extracted> files;  // by stored name
    std::vector<std::string> refused;
    std::vector<std::string> partial;  // begun in an earlier cabinet
    // Stored name for each handle given to the reader, so that the closing notification can find
    // its file. Entries are not erased; when a handle value is used again, the new name replaces
    // the old one.
    std::map<std::intptr_t, std::string> open;
};

// The meaning of the return value depends on the notification: for a file to copy it is the target
// handle, or 0 to pass the file over, while for a closed file a nonzero value means success.
std::intptr_t Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION note) {
    auto* state = static_cast<ExtractState*>(note->pv);
    switch (type) {
    case fdintCOPY_FILE: {
        // A result of 0 skips the file before anything is recorded, so files holds only members
        // whose target was opened.
        std::intptr_t handle = OpenExtractionTarget(state->target, note->psz1, state->refused);
        if (handle == 0)
            return 0;
        state->open[handle] = note->psz1;
        state->files[note->psz1].attributes = note->attribs;
        return handle;
    }
    case fdintCLOSE_FILE_INFO: {
        std::string name = state->open[note->hf];
        // Closing comes first, since a write after utimes would move the time again and ReadFile
        // needs the complete content.
        hf::Close(note->hf);
        // The optional is dereferenced unchecked: only a name for which a target was opened
        // earlier gets this far.
        fs::path target = state->target / *platform::EntryNameToRelativePath(name);
        std::time_t when = hf::FromDosDateTime(note->date, note->time);
        timeval times[2] = {{when, 0}, {when, 0}};
        utimes(target.c_str(), times);
        state->files[name].data = ReadFile(target);
        state->files[name].modified = when;
        return 1;
    }
    case fdintPARTIAL_FILE: state->partial.push_back(note->psz1); return 0;
    // This also answers the request for the next cabinet of a set. There 0 means to carry on with
    // the name and folder the reader already has, which is how one call can read a whole set.
    default: return 0;
    }
}

struct ExtractResult {
    bool ok = false;
    ERF error;
    ExtractState state;
};

ExtractResult Extract(const fs::path& cabinet, const fs::path& target) {
    ExtractResult result;
    result.state.target = target;
    fs::create_directories(target);
    HFDI context = FDICreate(hf::Allocate, hf::Free, hf::Open, hf::Read, hf::Write, hf::Close, hf::Seek, cpuUNKNOWN,
                             &result.error);
    // FDICopy takes the name and the folder separately and as writable strings; the folder needs
    // its closing slash because the two are joined as they stand.
    std::string name = cabinet.filename();
    std::string folder = cabinet.parent_path().string() + "/";
    result.ok = FDICopy(context, name.data(), folder.data(), 0, Notify, nullptr, &result.state);
    FDIDestroy(context);
    return result;
}

// Reads the header facts without extracting anything. The check is an EXPECT because googletest
// allows ASSERT only in functions returning void.
FDICABINETINFO Inspect(const fs::path& cabinet) {
    FDICABINETINFO info;
    ERF error;
    HFDI context =
        FDICreate(hf::Allocate, hf::Free, hf::Open, hf::Read, hf::Write, hf::Close, hf::Seek, cpuUNKNOWN, &error);
    std::string path = cabinet;
    std::intptr_t handle = hf::Open(path.data(), CRT_O_RDONLY, 0);
    EXPECT_TRUE(FDIIsCabinet(context, handle, &info));
    // FDIIsCabinet leaves the handle open, so closing it is up to this function.
    hf::Close(handle);
    FDIDestroy(context);
    return info;
}

// Gives the relative path under which a member is expected on disk, for comparing what cabextract
// wrote. The name must be one that can be converted, as the result is dereferenced unchecked.
std::string HostName(const std::string& storedName) {
    return *platform::EntryNameToRelativePath(storedName);
}

// line over and over, cut at size.
std::string Repeated(const std::string& line, std::size_t size) {
    // line must not be empty, or the loop would never end.
    std::string text;
    while (text.size() < size)
        text += line;
    return text.substr(0, size);
}

struct RoundTripCase {
    const char* title;
    std::vector<Member> members;
    PackOptions options;
    // A lower bound only, since where folders break depends on how well the data compresses.
    int minimumFolders;
};

std::vector<RoundTripCase> RoundTripCases() {
    // Sizes are chosen around the 32,768-byte block: 5 * 32768 + 123 makes five full blocks and
    // one of 123 bytes, and 32768 fills one exactly. With a threshold of 40,000, each 50,000-byte
    // random file fills a folder and the text after them needs a third. The repeated line fills
    // exactly two blocks, leaving a third of 54 bytes whose words also stand in the block before.
    return {
        {"one empty file", {{"empty.txt", ""}}, {}, 1},
        {"small and multi-block files with sub-folders",
         {{"index.txt", Make(Content::Text, 700, 1)},
          {"0.dbx", Make(Content::Text, 5 * 32768 + 123, 2)},
          {"sub\\deeper\\notes.txt", Make(Content::Text, 32768, 3)},
          {"sub\\zero.bin", ""},
          {"sub\\zeros.bin", Make(Content::Zeros, 200'000, 4)}},
         {},
         1},
        {"incompressible data",
         {{"photo.jpg", Make(Content::Random, 3 * 32768 + 7, 5)}, {"b.bin", Make(Content::Random, 10, 6)}},
         {},
         1},
        {"non-ASCII names",
         {{"Документы\\письмо.txt", Make(Content::Text, 4000, 7)}, {"naïve café.txt", Make(Content::Text, 100, 8)}},
         {},
         1},
        {"several folders by threshold",
         {{"a.bin", Make(Content::Random, 50'000, 9)},
          {"b.bin", Make(Content::Random, 50'000, 10)},
          {"c.txt", Make(Content::Text, 70'000, 11)},
          {"d.txt", ""}},
         {tcompTYPE_MSZIP, CB_MAX_DISK, 40'000},
         3},
        {"a last block without any repeat, after blocks of one line repeated",
         {{"mail.txt", Repeated("Dear team, please review the attached report before our meeting tomorrow.\r\n",
                                2 * 32768) +
                           "attached report before our meeting tomorrow morning.\r\n"}},
         {},
         1},
        {"stored without compression",
         {{"plain.txt", Make(Content::Text, 70'000, 12)}, {"sub\\r.bin", Make(Content::Random, 1000, 13)}},
         {tcompTYPE_NONE, CB_MAX_DISK, 50'000'000},
         1},
    };
}

// Each case is packed once and then read by our reader, by cabextract and by 7z. A fault shared by
// our writer and reader would pass the first comparison but not the others. Both tools must be
// installed: if one is missing, the test fails and is not skipped.
TEST(CabinetRoundTrip, OurReaderAndOtherToolsGetBackEveryFile) {
    for (const auto& testCase : RoundTripCases()) {
        SCOPED_TRACE(testCase.title);
        TemporaryFolder work;
        PackResult packed = Pack(work.Path(), "test.cab", testCase.members, testCase.options);
        ASSERT_TRUE(packed.ok) << packed.error.erfOper;
        // The default size limit leaves room for everything, so the writer must never ask for
        // another cabinet.
        EXPECT_EQ(packed.cabinets, 1);
        EXPECT_EQ(packed.nextCabinetCalls, 0);
        fs::path cabinet = work.Path() / "out" / "test.cab";

        FDICABINETINFO info = Inspect(cabinet);
        EXPECT_EQ(info.cFiles, testCase.members.size());
        EXPECT_GE(info.cFolders, testCase.minimumFolders);
        EXPECT_EQ(info.cbCabinet, static_cast<long>(fs::file_size(cabinet)));

        ExtractResult ours = Extract(cabinet, work.Path() / "ours");
        ASSERT_TRUE(ours.ok) << ours.error.erfOper;
        ASSERT_EQ(ours.state.files.size(), testCase.members.size());
        for (const auto& member : testCase.members) {
            SCOPED_TRACE(member.storedName);
            // at throws for a missing name, whereas operator[] would add an empty entry and hide
            // the gap, above all for members that are empty anyway.
            const Extracted& got = ours.state.files.at(member.storedName);
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of kilobytes of
            // data.
            EXPECT_TRUE(got.data == member.data);
            EXPECT_EQ(got.modified, member.modified);
            // The name flag has to be set exactly when some byte is 0x80 or above. The cast
            // matters where char is signed: the first UTF-8 byte of a Cyrillic letter, 0xD0, would
            // be -48 there and count as ASCII.
            bool ascii = std::all_of(member.storedName.begin(), member.storedName.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            EXPECT_EQ((got.attributes & A_NAME_IS_UTF) != 0, !ascii);
        }

        EXPECT_EQ(Shell("cabextract -t " + Quote(cabinet)), 0);
        EXPECT_EQ(Shell("7z t " + Quote(cabinet)), 0);
        fs::path theirs = work.Path() / "cabextract";
        ASSERT_EQ(Shell("cabextract -q -d " + Quote(theirs) + " " + Quote(cabinet)), 0);
        for (const auto& member : testCase.members) {
            SCOPED_TRACE(member.storedName);
            fs::path file = theirs / HostName(member.storedName);
            EXPECT_TRUE(ReadFile(file) == member.data);
            struct stat status {};
            ASSERT_EQ(stat(file.c_str(), &status), 0);
            // DOS times carry no time zone, so equality here also shows that our writer and
            // cabextract read them in the same one.
            EXPECT_EQ(status.st_mtime, member.modified);
        }
    }
}

TEST(CabinetRoundTrip, ZeroMemberCabinetIsValidAndEmpty) {
    TemporaryFolder work;
    PackResult packed = Pack(work.Path(), "empty.cab", {});
    ASSERT_TRUE(packed.ok);
    EXPECT_EQ(packed.cabinets, 1);
    fs::path cabinet = work.Path() / "out" / "empty.cab";
    FDICABINETINFO info = Inspect(cabinet);
    EXPECT_EQ(info.cFiles, 0);
    EXPECT_EQ(info.cFolders, 0);
    ExtractResult ours = Extract(cabinet, work.Path() / "ours");
    EXPECT_TRUE(ours.ok);
    EXPECT_TRUE(ours.state.files.empty());
}

// Packs into cabinets too small for the whole set, then reads the set from its first cabinet and
// again from its second. Folders and files may be split between cabinets, and a split file must
// come back whole or not at all.
TEST(CabinetRoundTrip, FullCabinetGoesOnInFurtherCabinets) {
    std::vector<Member> members = {{"first.bin", Make(Content::Random, 150'000, 20)},
                                   {"small.txt", Make(Content::Text, 3000, 21)},
                                   {"second.bin", Make(Content::Random, 90'000, 22)},
                                   {"last.txt", Make(Content::Text, 40'000, 23)}};
    // The random files alone hold 240,000 bytes that hardly shrink. At 150,000 bytes a cabinet
    // that takes at least two, and at 60,000 at least four even before headers are counted.
    struct Case {
        std::uint32_t maxSize;
        int minimumCabinets;
    } cases[] = {{150'000, 2}, {60'000, 4}};
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.maxSize);
        TemporaryFolder work;
        PackResult packed = Pack(work.Path(), "part1.cab", members, {tcompTYPE_MSZIP, testCase.maxSize, 50'000'000});
        ASSERT_TRUE(packed.ok) << packed.error.erfOper;
        EXPECT_GE(packed.cabinets, testCase.minimumCabinets);
        // One request for each cabinet after the first.
        EXPECT_EQ(packed.nextCabinetCalls, packed.cabinets - 1);
        for (int i = 1; i <= packed.cabinets; ++i) {
            fs::path cabinet = work.Path() / "out" / ("part" + std::to_string(i) + ".cab");
            ASSERT_TRUE(fs::exists(cabinet));
            // The limit covers the whole file, headers included.
            EXPECT_LE(fs::file_size(cabinet), testCase.maxSize);
        }
        // One pass from the first cabinet reads the whole set.
        fs::path first = work.Path() / "out" / "part1.cab";
        // The reader finds the later cabinets by the names stored in the set and in the same
        // folder, without further help from Notify.
        ExtractResult ours = Extract(first, work.Path() / "ours");
        ASSERT_TRUE(ours.ok) << ours.error.erfOper;
        ASSERT_EQ(ours.state.files.size(), members.size());
        for (const auto& member : members)
            EXPECT_TRUE(ours.state.files.at(member.storedName).data == member.data) << member.storedName;

        // From the second cabinet on, files begun earlier are only announced;
        // what is extracted is whole.
        ExtractResult later = Extract(work.Path() / "out" / "part2.cab", work.Path() / "later");
        ASSERT_TRUE(later.ok) << later.error.erfOper;
        // first.bin alone is 150,000 random bytes, so with its headers it cannot fit in part1.cab
        // under either limit and must run on into part2.cab.
        EXPECT_FALSE(later.state.partial.empty());
        for (const auto& member : members) {
            bool extracted = later.state.files.count(member.storedName) > 0;
            bool partial = std::count(later.state.partial.begin(), later.state.partial.end(), member.storedName) > 0;
            // A member may also be neither: one that lies wholly in the first cabinet is not
            // mentioned when reading starts at the second.
            EXPECT_FALSE(extracted && partial) << member.storedName;
            if (extracted) {
                EXPECT_TRUE(later.state.files.at(member.storedName).data == member.data) << member.storedName;
            }
        }

        EXPECT_EQ(Shell("cabextract -t " + Quote(first)), 0);
        fs::path theirs = work.Path() / "cabextract";
        ASSERT_EQ(Shell("cabextract -q -d " + Quote(theirs) + " " + Quote(first)), 0);
        for (const auto& member : members)
            EXPECT_TRUE(ReadFile(theirs / member.storedName) == member.data) << member.storedName;
    }
}

// Entry and block limits shrunk so that a few files reach them; the format's
// own are 65,535 of each.
TEST(CabinetLimits, FullEntryListStartsNextCabinetAndLongFolderStartsNextFolder) {
    struct Case {
        const char* what;
        PackOptions options;
        std::size_t files;
        std::size_t fileSize;
        int cabinets;         // at least
        unsigned filesAtMost;  // in any one cabinet
        int folders;          // in all, when the cabinet is one
    } cases[] = {
        {"entry limit", {tcompTYPE_MSZIP, CB_MAX_DISK, 50'000'000, 3, 0}, 10, 3000, 4, 3, 0},
        {"entry limit with folders running on", {tcompTYPE_MSZIP, 120'000, 50'000'000, 3, 0}, 10, 40'000, 4, 3, 0},
        // Four blocks a file: two files and the room for a split fill ten.
        {"block limit", {tcompTYPE_MSZIP, CB_MAX_DISK, 50'000'000, 0, 10}, 5, 4 * 32768, 1, 5, 3},
    };
    // For the entry limit, ten files at three a cabinet make 3 + 3 + 3 + 1, so at least four
    // cabinets. In the second case a file that runs on is listed in both cabinets and counts
    // against the limit in each. For the block limit, a third file would bring a folder to twelve
    // blocks of ten, so five files split 2 + 2 + 1 into three folders.
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        TemporaryFolder work;
        std::vector<Member> members;
        // Text and random files alternate, so that both well and badly compressed blocks meet each
        // limit.
        for (std::size_t i = 0; i < testCase.files; ++i)
            members.push_back({"f" + std::to_string(i) + ".bin",
                               Make(i % 2 ? Content::Random : Content::Text, testCase.fileSize, 40 + i)});
        PackResult packed = Pack(work.Path(), "part1.cab", members, testCase.options);
        ASSERT_TRUE(packed.ok) << packed.error.erfOper;
        EXPECT_GE(packed.cabinets, testCase.cabinets);
        int folders = 0;
        for (int i = 1; i <= packed.cabinets; ++i) {
            FDICABINETINFO info = Inspect(work.Path() / "out" / ("part" + std::to_string(i) + ".cab"));
            EXPECT_LE(info.cFiles, testCase.filesAtMost);
            // Cabinets in the middle of the set must have both links and the outer ones a single
            // link. The stored index counts from zero while the file names count from one.
            EXPECT_EQ(info.hasprev, i > 1);
            EXPECT_EQ(info.hasnext, i < packed.cabinets);
            EXPECT_EQ(info.iCabinet, i - 1);
            folders += info.cFolders;
        }
        // Zero means no check: a folder that runs over several cabinets is counted in each of
        // them, so the sum is not fixed there.
        if (testCase.folders) {
            EXPECT_EQ(folders, testCase.folders);
        }

        fs::path first = work.Path() / "out" / "part1.cab";
        ExtractResult ours = Extract(first, work.Path() / "ours");
        ASSERT_TRUE(ours.ok) << ours.error.erfOper << " " << ours.error.erfDetail;
        ASSERT_EQ(ours.state.files.size(), members.size());
        for (const auto& member : members)
            EXPECT_TRUE(ours.state.files.at(member.storedName).data == member.data) << member.storedName;

        fs::path theirs = work.Path() / "cabextract";
        ASSERT_EQ(Shell("cabextract -q -d " + Quote(theirs) + " " + Quote(first)), 0);
        for (const auto& member : members)
            EXPECT_TRUE(ReadFile(theirs / member.storedName) == member.data) << member.storedName;
    }
}

// A file has to lie within one folder. This one needs twelve blocks where the folder may have ten,
// so starting a new folder or cabinet cannot help and the writer has to give up.
TEST(CabinetLimits, FileLongerThanAFolderMayHoldIsRefused) {
    TemporaryFolder work;
    PackResult packed = Pack(work.Path(), "part1.cab", {{"long.bin", Make(Content::Random, 12 * 32768, 50)}},
                             {tcompTYPE_MSZIP, CB_MAX_DISK, 50'000'000, 0, 10});
    EXPECT_FALSE(packed.ok);
    EXPECT_EQ(packed.error.erfOper, FCIERR_CAB_FORMAT_LIMIT);
}

TEST(CabinetLimits, WhatTheFormatCannotHoldIsRefusedNotTruncated) {
    TemporaryFolder work;
    fs::path out = work.Path() / "out";
    fs::create_directories(out);
    fs::path huge = work.Path() / "huge.bin";
    {
        // The temporary stream is closed at the end of this statement, before the file is resized.
        // The new size is one more than 4,294,967,295, the largest a 32-bit size field can hold.
        std::ofstream(huge, std::ios::binary).put('x');
        fs::resize_file(huge, 0x100000000ULL);  // sparse: 4 GiB
    }
    fs::path small = work.Path() / "small.txt";
    WriteFile(small, "small");

    struct Case {
        const char* title;
        fs::path source;
        TCOMP compression;
        int expected;
    } cases[] = {
        {"a file of 4 GiB", huge, tcompTYPE_MSZIP, FCIERR_CAB_FORMAT_LIMIT},
        {"LZX", small, tcompTYPE_LZX | (21 << tcompSHIFT_LZX_WINDOW), FCIERR_BAD_COMPR_TYPE},
        {"Quantum", small, tcompTYPE_QUANTUM | (7 << tcompSHIFT_QUANTUM_LEVEL), FCIERR_BAD_COMPR_TYPE},
        {"a missing source", work.Path() / "missing", tcompTYPE_MSZIP, FCIERR_OPEN_SRC},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.title);
        ERF error;
        PackState state{out};
        HFCI context = CreatePacker("limit.cab", state, error);
        ASSERT_NE(context, nullptr);
        std::string source = testCase.source;
        // The refused file and the good one share this name, so the single entry with the content
        // "small" at the end shows that the refused one left nothing behind.
        std::string name = "member";
        EXPECT_FALSE(FCIAddFile(context, source.data(), name.data(), false, NextCabinet, Status, hf::OpenInfo,
                                testCase.compression));
        EXPECT_TRUE(error.fError);
        EXPECT_EQ(error.erfOper, testCase.expected);
        // The refused file is passed over; the cabinet still takes the next.
        std::string good = small;
        // error still holds the earlier refusal at this point and is not cleared by the test; the
        // context must accept the next file all the same.
        EXPECT_TRUE(
            FCIAddFile(context, good.data(), name.data(), false, NextCabinet, Status, hf::OpenInfo, tcompTYPE_MSZIP));
        EXPECT_TRUE(FCIFlushCabinet(context, false, NextCabinet, Status));
        FCIDestroy(context);
        ExtractResult ours = Extract(out / "limit.cab", work.Path() / "x");
        ASSERT_TRUE(ours.ok);
        ASSERT_EQ(ours.state.files.size(), 1u);
        EXPECT_EQ(ours.state.files.begin()->second.data, "small");
    }
}

// The file count is a 16-bit field, so 65,535 is the most one cabinet can list. The loop adds f0
// to f65535, and the last of them has to open part2.cab. No smaller limit is passed, so this
// exercises the format's own.
TEST(CabinetLimits, The65536thFileBeginsTheNextCabinet) {
    TemporaryFolder work;
    fs::path out = work.Path() / "out";
    fs::create_directories(out);
    fs::path empty = work.Path() / "empty";
    // One empty source serves for all entries: only their number matters, and there is no data to
    // compress.
    WriteFile(empty, "");
    ERF error;
    PackState state{out};
    HFCI context = CreatePacker("part1.cab", state, error);
    std::string source = empty;
    for (int i = 0; i < 65536; ++i) {
        std::string name = "f" + std::to_string(i);
        ASSERT_TRUE(
            FCIAddFile(context, source.data(), name.data(), false, NextCabinet, Status, hf::OpenInfo, tcompTYPE_MSZIP));
    }
    EXPECT_TRUE(FCIFlushCabinet(context, false, NextCabinet, Status));
    EXPECT_EQ(FCICabinetsWritten(context), 2);
    FCIDestroy(context);
    FDICABINETINFO first = Inspect(out / "part1.cab");
    EXPECT_EQ(first.cFiles, 65535);
    EXPECT_TRUE(first.hasnext);
    EXPECT_EQ(Inspect(out / "part2.cab").cFiles, 1);
    ExtractResult ours = Extract(out / "part1.cab", work.Path() / "ours");
    ASSERT_TRUE(ours.ok) << ours.error.erfDetail;
    EXPECT_EQ(ours.state.files.size(), 65536u);
}

// Returns -1 only for file progress, so the abort comes while data is being processed and not at
// some other report.
long AbortingStatus(unsigned type, std::uint32_t, std::uint32_t, void*) {
    return type == statusFile ? -1 : 0;
}

TEST(CabinetLimits, AbortFromStatusWritesNoCabinet) {
    TemporaryFolder work;
    fs::path out = work.Path() / "out";
    fs::create_directories(out);
    fs::path source = work.Path() / "data";
    WriteFile(source, Make(Content::Text, 100'000, 30));
    ERF error;
    PackState state{out};
    HFCI context = CreatePacker("aborted.cab", state, error);
    std::string path = source;
    std::string name = "data";
    bool added = FCIAddFile(context, path.data(), name.data(), false, NextCabinet, AbortingStatus, hf::OpenInfo,
                            tcompTYPE_MSZIP);
    // Data may be held back until the flush, so the abort can surface in either call. The flush is
    // therefore tried in any case, and the check below asks only that the two did not both
    // succeed.
    bool flushed = FCIFlushCabinet(context, false, NextCabinet, AbortingStatus);
    EXPECT_FALSE(added && flushed);
    EXPECT_EQ(error.erfOper, FCIERR_USER_ABORT);
    FCIDestroy(context);
    EXPECT_FALSE(fs::exists(out / "aborted.cab"));
}

// The names serve as host file names and as unquoted words on a command line, so they must have no
// spaces, backslashes or other characters special to the shell.
std::vector<Member> InteropMembers() {
    return {{"index.txt", Make(Content::Text, 900, 40)},
            {"big.txt", Make(Content::Text, 300'000, 41)},
            {"random.bin", Make(Content::Random, 70'000, 42)},
            {"zero.bin", ""}};
}

// Writes the members as files in the folder; their names as a tool's
// command line takes them.
std::string WriteMembers(const fs::path& folder, const std::vector<Member>& members) {
    std::string names;
    for (const auto& member : members) {
        WriteFile(folder / member.storedName, member.data);
        // Each name brings its own leading space, so the result can be appended straight to a
        // command.
        names += " " + member.storedName;
    }
    return names;
}

// ASSERT leaves only this function, so a caller's loop goes on to its next variant after a failure
// here.
void ExpectOursReads(const fs::path& cabinet, const fs::path& target, const std::vector<Member>& members) {
    ExtractResult ours = Extract(cabinet, target);
    ASSERT_TRUE(ours.ok) << ours.error.erfOper;
    ASSERT_EQ(ours.state.files.size(), members.size());
    for (const auto& member : members)
        EXPECT_TRUE(ours.state.files.at(member.storedName).data == member.data) << member.storedName;
}

TEST(CabinetInterop, OurReaderReadsGcabCabinets) {
    TemporaryFolder work;
    auto members = InteropMembers();
    fs::path source = work.Path() / "src";
    const std::string names = WriteMembers(source, members);
    for (const char* flags : {"-c", "-cz"}) {
        SCOPED_TRACE(flags);
        fs::path cabinet = work.Path() / (std::string("gcab") + flags + ".cab");
        // Changing into the source folder first lets the tool take bare names, which then match
        // the stored names looked up afterwards.
        ASSERT_EQ(Shell("cd " + Quote(source) + " && gcab " + flags + " " + Quote(cabinet) + names), 0);
        ExpectOursReads(cabinet, work.Path() / (std::string("out") + flags), members);
    }
}

// Raw deflate of data with history as dictionary, as writers that keep the
// previous block as history make MSZIP blocks.
std::string DeflateWithHistory(const std::string& history, const std::string& data) {
    // The spare 1,024 bytes leave room for data that grows a little when it does not compress.
    std::string packed(data.size() + 1024, '\0');
    // Level 1 needs a work buffer supplied by the caller, which has to live until compression is
    // done.
    std::vector<std::uint8_t> levelBuffer(ISAL_DEF_LVL1_DEFAULT);
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = 1;
    stream.level_buf = levelBuffer.data();
    stream.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    stream.end_of_stream = 1;
    // The dictionary must be set after the init and before the first deflate call. History is at
    // most one block of 32,768 bytes, which is also the furthest that deflate can refer back.
    EXPECT_EQ(isal_deflate_set_dict(&stream, reinterpret_cast<std::uint8_t*>(const_cast<char*>(history.data())),
                                    static_cast<std::uint32_t>(history.size())),
              COMP_OK);
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<std::uint32_t>(data.size());
    stream.next_out = reinterpret_cast<std::uint8_t*>(packed.data());
    stream.avail_out = static_cast<std::uint32_t>(packed.size());
    EXPECT_EQ(isal_deflate(&stream), COMP_OK);
    // COMP_OK alone does not show that everything fitted into the output; reaching the end state
    // does.
    EXPECT_EQ(stream.internal_state.state, ZSTATE_END);
    packed.resize(stream.total_out);
    return packed;
}

// Our writer compresses each block alone; other writers refer back into the
// block before. Such cabinets are made here from one of ours by packing some
// of its blocks again against the block before each: the reader must find
// those blocks out, wherever they lie, and decode them and all after them
// bit-exact.
TEST(CabinetInterop, BlocksReferringToThePreviousBlockDecode) {
    namespace fmt = platform::cabinet_format;
    constexpr std::size_t kBlock = 32768;
    struct Case {
        const char* what;
        std::size_t blocks;                  // of the folder, the last one shorter
        std::vector<std::size_t> referBack;  // blocks packed against the one before
    };
    // Block numbers count from zero. Block 0 must not be listed, as it has no block before it and
    // the offset (i - 1) * kBlock would wrap around.
    const std::vector<Case> cases = {
        {"the last of two", 2, {1}},
        {"one amid many", 24, {9}},
        {"several, some in a row", 24, {3, 4, 17, 23}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder work;
        // Each block repeats a stretch of the one before, so that the blocks
        // packed again do refer back.
        std::string data = Make(Content::Text, kBlock, 44);
        for (std::size_t i = 1; i < c.blocks; ++i) {
            const std::size_t size = i + 1 == c.blocks ? 17'000 : kBlock;
            // All blocks but the last are full, so data.size() - kBlock is where the previous one
            // starts. Copying from 100 bytes into it gives a distance of 32,668, within the 32,768
            // that deflate can reach. A full block takes 16,384 bytes this way, the last one
            // 8,500, and fresh text fills the rest.
            std::string block = data.substr(data.size() - kBlock + 100, size / 2);
            block += Make(Content::Text, size - block.size(), static_cast<unsigned>(44 + i));
            data += block;
        }
        ASSERT_TRUE(Pack(work.Path(), "history.cab", {{"history.txt", data}}).ok);
        const std::string ours = ReadFile(work.Path() / "out" / "history.cab");
        const auto* in = reinterpret_cast<const unsigned char*>(ours.data());
        // The folder record directly follows the fixed header, as this single cabinet has no
        // further header fields between them.
        ASSERT_EQ(fmt::ReadU16(in + fmt::kHeaderSize + fmt::kFolderOffsetBlockCount), c.blocks);

        std::size_t at = fmt::ReadU32(in + fmt::kHeaderSize + fmt::kFolderOffsetDataStart);
        // Header, folder record and file entry are kept as they are. They hold positions in the
        // unpacked data and the start of the first block, neither of which moves when blocks
        // change their packed size.
        std::string cabinet = ours.substr(0, at);
        for (std::size_t i = 0; i < c.blocks; ++i) {
            const std::uint16_t packedSize = fmt::ReadU16(in + at + fmt::kDataOffsetCompressedSize);
            const std::uint16_t plainSize = fmt::ReadU16(in + at + fmt::kDataOffsetUncompressedSize);
            std::string block = ours.substr(at + fmt::kDataHeaderSize, packedSize);
            // at walks through the original cabinet by the original packed sizes, whatever size
            // the replacement block turns out to have.
            at += fmt::kDataHeaderSize + packedSize;
            if (std::find(c.referBack.begin(), c.referBack.end(), i) != c.referBack.end()) {
                // MSZIP blocks open with the two bytes "CK", followed by raw deflate data.
                // plainSize is kept, so the block still unpacks to the same bytes.
                block = "CK" + DeflateWithHistory(data.substr((i - 1) * kBlock, kBlock), data.substr(i * kBlock, plainSize));
                // It cannot be read without the block before it.
                std::string out(kBlock, '\0');
                inflate_state alone;
                isal_inflate_init(&alone);
                alone.next_in = reinterpret_cast<std::uint8_t*>(block.data() + 2);
                alone.avail_in = static_cast<std::uint32_t>(block.size() - 2);
                alone.next_out = reinterpret_cast<std::uint8_t*>(out.data());
                alone.avail_out = static_cast<std::uint32_t>(out.size());
                // Proves that the block really refers to the one before it. If it could be decoded
                // alone, the case would pass without testing anything.
                ASSERT_EQ(isal_inflate(&alone), ISAL_INVALID_LOOKBACK) << "block " << i;
            }
            unsigned char header[fmt::kDataHeaderSize] = {};
            fmt::WriteU16(header + fmt::kDataOffsetCompressedSize, static_cast<std::uint16_t>(block.size()));
            fmt::WriteU16(header + fmt::kDataOffsetUncompressedSize, plainSize);
            // The checksum covers the packed bytes and both sizes, so a block with new content
            // needs a new one. Blocks left alone get their header rebuilt in the same way.
            fmt::WriteU32(header + fmt::kDataOffsetChecksum,
                          fmt::DataBlockChecksum(reinterpret_cast<const unsigned char*>(block.data()), block.size(),
                                                 static_cast<std::uint16_t>(block.size()), plainSize));
            cabinet.append(reinterpret_cast<const char*>(header), sizeof header);
            cabinet += block;
        }
        // The total size can be filled in only now, when all blocks have been appended.
        fmt::WriteU32(reinterpret_cast<unsigned char*>(cabinet.data()) + fmt::kOffsetCabinetSize,
                      static_cast<std::uint32_t>(cabinet.size()));
        const fs::path crafted = work.Path() / "crafted.cab";
        WriteFile(crafted, cabinet);

        // An independent reader has to accept the crafted cabinet first; otherwise a failure of
        // ours could be due to how it was put together.
        EXPECT_EQ(Shell("cabextract -t " + Quote(crafted)), 0);
        ExpectOursReads(crafted, work.Path() / "x", {{"history.txt", data}});
    }
}

TEST(CabinetInterop, OurReaderReadsWineCabarcCabinets) {
    if (Shell("command -v wine") != 0)
        GTEST_SKIP() << "wine is not installed";
    TemporaryFolder work;
    auto members = InteropMembers();
    fs::path source = work.Path() / "src";
    const std::string names = WriteMembers(source, members);
    // A prefix inside the temporary folder keeps the test away from the user's own wine settings.
    // The closing space lets the string stand directly before a command.
    std::string environment = "WINEPREFIX=" + Quote(work.Path() / "prefix") + " WINEDEBUG=-all ";
    ASSERT_EQ(Shell(environment + "wineboot -i"), 0);
    struct Variant {
        const char* title;
        const char* options;
    } variants[] = {{"mszip", "-m mszip"}, {"none", "-m none"}, {"reserved-header", "-m mszip -s 64"}};
    // The variant with -s 64 reserves extra space in the header, which shifts everything after it,
    // so the reader must go by the stored sizes and not by fixed positions.
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.title);
        // The name is relative, so no host path has to be put in Windows form. The cabinet lands
        // among the sources, which does no harm as the members are listed by name.
        std::string cabinet = std::string("cabarc-") + variant.title + ".cab";
        ASSERT_EQ(Shell("cd " + Quote(source) + " && " + environment + "wine cabarc " + variant.options + " N " +
                        cabinet + names),
                  0);
        ExpectOursReads(source / cabinet, work.Path() / (std::string("out-") + variant.title), members);
    }
    // Ends the wine processes still running for this prefix before its folder goes away; the
    // result is not checked.
    Shell(environment + "wineserver -k");
}

}  // namespace
