// How the cabinet library uses its callbacks: progress per block, placement
// per file, a temporary spill it removes, and exceptions thrown by a
// callback passing through without leaving the context unusable or
// temporary files behind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cabinet/fci.h"
#include "platform/cabinet/fdi.h"
#include "platform/cabinet/host_file_callbacks.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

namespace fs = std::filesystem;
namespace hf = platform::cabinet::host_files;
using namespace platform::cabinet;
using testsupport::RandomBytes;
using testsupport::TemporaryFolder;

namespace {

// Points TMPDIR, where the host callbacks make temporary files, at a folder
// of the test's own for as long as it lives.
class TemporaryFilesIn {
public:
    // An instance is declared after the TemporaryFolder it points into, as in the tests below:
    // locals are destroyed in reverse order, so TMPDIR is put back before that folder goes.
    explicit TemporaryFilesIn(const fs::path& folder) {
        const char* old = std::getenv("TMPDIR");
        // The pointer from getenv may go stale once setenv changes the environment, so the value
        // is copied before the switch.
        if (old)
            previous_ = old;
        // An unset TMPDIR and one set to nothing both leave previous_ empty; this flag tells them
        // apart, so the destructor unsets the first and restores the second.
        hadPrevious_ = old != nullptr;
        fs::create_directories(folder);
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFilesIn() {
        if (hadPrevious_)
            setenv("TMPDIR", previous_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::string previous_;
    bool hadPrevious_ = false;
};

// Its address goes to FCICreate as the user pointer and the callbacks below fill it, so a record
// has to outlive its context.
struct Record {
    std::uint64_t uncompressedInStatus = 0;
    int cabinetStatus = 0;
    std::vector<std::string> placed;
    bool throwOnNextCabinet = false;
};

// The cb2 values of the statusFile reports add up to the uncompressed bytes taken in; other report
// types leave that sum alone. Zero lets the work go on, as FCI reads -1 as a wish to abort.
long RecordStatus(unsigned type, std::uint32_t, std::uint32_t cb2, void* user) {
    auto* record = static_cast<Record*>(user);
    if (type == statusFile)
        record->uncompressedInStatus += cb2;
    if (type == statusCabinet)
        ++record->cabinetStatus;
    return 0;
}

int RecordPlaced(PCCAB, char* file, long, bool, void* user) {
    static_cast<Record*>(user)->placed.push_back(file);
    return 0;
}

// Throws before it touches the parameters, so no next name is set when the exception sets off
// through the library. Otherwise the name comes from iCab: 1 gives next1.cab.
bool NextCabinet(PCCAB parameters, std::uint32_t, void* user) {
    if (static_cast<Record*>(user)->throwOnNextCabinet)
        throw std::runtime_error("Not a valid Pathname");
    std::snprintf(parameters->szCab, sizeof parameters->szCab, "next%d.cab", parameters->iCab);
    return true;
}

// FCI joins szCabPath and szCab as they stand, so the path needs its closing slash.
HFCI Create(ERF& error, CCAB& parameters, const fs::path& out, const char* name, Record& record) {
    fs::create_directories(out);
    std::snprintf(parameters.szCab, sizeof parameters.szCab, "%s", name);
    std::snprintf(parameters.szCabPath, sizeof parameters.szCabPath, "%s/", out.c_str());
    return FCICreate(&error, RecordPlaced, hf::Allocate, hf::Free, hf::Open, hf::Read, hf::Write, hf::Close, hf::Seek,
                     hf::Delete, hf::TemporaryFile, &parameters, &record);
}

// FCIAddFile takes pointers to writable characters, so both names are copied into strings that
// live through the call.
bool Add(HFCI context, const fs::path& source, const std::string& stored) {
    std::string path = source;
    std::string name = stored;
    return FCIAddFile(context, path.data(), name.data(), false, NextCabinet, RecordStatus, hf::OpenInfo,
                      tcompTYPE_MSZIP);
}

TEST(CabinetCallbacks, ProgressCoversEveryByteAndEveryFileIsPlaced) {
    TemporaryFolder work;
    TemporaryFilesIn temporary(work.Path() / "tmp");
    // The sizes sit around the 32768-byte block: nothing, one byte, exactly one block, several
    // blocks and a short tail, 132774 bytes together. The status reports have to reach that same
    // sum.
    std::vector<std::size_t> sizes = {0, 1, 32768, 100'000, 5};
    Record record;
    CCAB parameters;
    parameters.cb = CB_MAX_DISK;
    ERF error;
    HFCI context = Create(error, parameters, work.Path() / "out", "progress.cab", record);
    ASSERT_NE(context, nullptr);
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        fs::path source = work.Path() / ("f" + std::to_string(i));
        // The unnamed stream is destroyed at the end of the statement, which closes the file, so
        // its data is complete before Add reads it.
        std::ofstream(source, std::ios::binary) << RandomBytes(sizes[i], static_cast<unsigned>(i));
        total += sizes[i];
        ASSERT_TRUE(Add(context, source, "f" + std::to_string(i)));
    }
    EXPECT_FALSE(fs::is_empty(work.Path() / "tmp"));  // the data spill
    ASSERT_TRUE(FCIFlushCabinet(context, false, NextCabinet, RecordStatus));
    EXPECT_EQ(FCICabinetsWritten(context), 1);
    FCIDestroy(context);

    EXPECT_EQ(record.uncompressedInStatus, total);
    EXPECT_EQ(record.cabinetStatus, 1);
    EXPECT_EQ(record.placed, (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4"}));
    EXPECT_TRUE(fs::is_empty(work.Path() / "tmp"));
}

// The source of one file fails its close once, as a file that changed while
// it was read does, and is added again: the files before it keep their data,
// including blocks of theirs still being compressed when it was taken back.
struct FailingSource {
    std::string name;
    // -1 matches no open handle, so closes that come before the watched file is opened pass
    // through unchanged.
    std::intptr_t handle = -1;
    bool failed = false;
};

// The close callback receives just a number, so the handle of the watched name is noted here at
// each open. The comparison takes the last path component, not the whole path.
std::intptr_t WatchingOpenInfo(char* path, std::uint16_t* date, std::uint16_t* time, std::uint16_t* attributes,
                               int* error, void* user) {
    auto* source = static_cast<FailingSource*>(user);
    const std::intptr_t handle = hf::OpenInfo(path, date, time, attributes, error, user);
    if (fs::path(path).filename() == source->name)
        source->handle = handle;
    return handle;
}

// The file is really closed before the failure is reported, so no handle leaks. After that the
// flag lets later closes through, both for the second attempt at the same file and for any file
// that is given the same handle number.
int CloseFailingOnce(std::intptr_t handle, int* error, void* user) {
    auto* source = static_cast<FailingSource*>(user);
    const int closed = hf::Close(handle, error, user);
    if (handle != source->handle || source->failed)
        return closed;
    source->failed = true;
    return -1;
}

bool NoNextCabinet(PCCAB, std::uint32_t, void*) {
    return false;
}

long QuietStatus(unsigned, std::uint32_t, std::uint32_t, void*) {
    return 0;
}

TEST(CabinetCallbacks, AFileTakenBackLeavesTheFilesBeforeItWhole) {
    // 40,000 bytes are one full block and 7232 bytes of a second; 300,000 are nine full blocks and
    // 5088 bytes, which gives compression more to be busy with when the next file is taken back.
    for (const std::size_t before : {std::size_t{40'000}, std::size_t{300'000}}) {
        SCOPED_TRACE(before);
        TemporaryFolder work;
        TemporaryFilesIn temporary(work.Path() / "tmp");
        std::mt19937 random(7);
        std::string earlier(before, '\0');
        // The literal has 19 characters, so the index runs from 0 to 18 and leaves out its closing
        // NUL.
        for (char& c : earlier)
            c = "abcdefghij klmnop\r\n"[random() % 19];
        testsupport::WriteFile(work.Path() / "src" / "earlier", earlier);
        // Longer than a block: the block the earlier file began goes on before the take-back.
        const std::string changing = RandomBytes(50'000, 3);
        testsupport::WriteFile(work.Path() / "src" / "changing", changing);
        fs::create_directories(work.Path() / "out");
        FailingSource source{"changing"};
        CCAB parameters;
        std::snprintf(parameters.szCab, sizeof parameters.szCab, "taken.cab");
        std::snprintf(parameters.szCabPath, sizeof parameters.szCabPath, "%s/", (work.Path() / "out").c_str());
        ERF error;
        HFCI context = FCICreate(&error, nullptr, hf::Allocate, hf::Free, hf::Open, hf::Read, hf::Write,
                                 CloseFailingOnce, hf::Seek, hf::Delete, hf::TemporaryFile, &parameters, &source);
        ASSERT_NE(context, nullptr);
        const auto add = [&](const std::string& name) {
            std::string path = (work.Path() / "src" / name).string();
            std::string stored = name;
            return FCIAddFile(context, path.data(), stored.data(), false, NoNextCabinet, QuietStatus,
                              WatchingOpenInfo, tcompTYPE_MSZIP);
        };
        ASSERT_TRUE(add("earlier"));
        // The first attempt runs into the failing close and has to report a source read error. The
        // second finds the flag set and goes through, so the finished cabinet must hold both
        // files.
        EXPECT_FALSE(add("changing"));
        EXPECT_EQ(error.erfOper, FCIERR_READ_SRC);
        ASSERT_TRUE(add("changing"));
        ASSERT_TRUE(FCIFlushCabinet(context, false, NoNextCabinet, QuietStatus));
        FCIDestroy(context);

        const fs::path out = work.Path() / "extracted";
        // cabextract, found through the PATH, judges the result instead of our own reader, so a
        // mistake that writer and reader share would still show.
        const std::string command = "cabextract -q -d '" + out.string() + "' '" +
                                    (work.Path() / "out" / "taken.cab").string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        // Comparing inside EXPECT_TRUE keeps up to 300,000 bytes of contents out of the log when
        // the check fails.
        EXPECT_TRUE(testsupport::ReadFile(out / "earlier") == earlier) << "the file before lost its data";
        EXPECT_TRUE(testsupport::ReadFile(out / "changing") == changing);
    }
}

TEST(CabinetCallbacks, ExceptionFromACallbackPassesThroughAndLeavesNoCabinet) {
    TemporaryFolder work;
    TemporaryFilesIn temporary(work.Path() / "tmp");
    fs::path source = work.Path() / "big";
    // Random bytes hardly shrink, so 200,000 of them cannot fit the 80,000-byte cabinet and
    // NextCabinet is sure to be asked.
    std::ofstream(source, std::ios::binary) << RandomBytes(200'000, 9);
    Record record;
    record.throwOnNextCabinet = true;
    CCAB parameters;
    parameters.cb = 80'000;  // the data needs a further cabinet
    ERF error;
    HFCI context = Create(error, parameters, work.Path() / "out", "first.cab", record);
    ASSERT_NE(context, nullptr);
    // Compression runs ahead of writing, so the cabinet may fill while the
    // file is added or only when the cabinet is flushed.
    EXPECT_THROW(
        {
            Add(context, source, "big");
            FCIFlushCabinet(context, false, NextCabinet, RecordStatus);
        },
        std::runtime_error);
    // After the exception the context answers further work with false rather than throwing again.
    // FCIDestroy still has to be called; the checks for a left cabinet and for temporary files
    // come after it.
    EXPECT_FALSE(Add(context, source, "again"));
    EXPECT_FALSE(FCIFlushCabinet(context, false, NextCabinet, RecordStatus));
    FCIDestroy(context);
    EXPECT_FALSE(fs::exists(work.Path() / "out" / "first.cab"));
    EXPECT_TRUE(fs::is_empty(work.Path() / "tmp"));
}

struct ReadRecord {
    fs::path target;
    bool throwOnCopy = false;
    int copied = 0;
};

// For fdintCOPY_FILE the answer is the handle to write the entry to. In the FDI interface 0 would
// skip the entry and -1 would abort, while a nonzero answer to fdintCLOSE_FILE_INFO means success.
std::intptr_t Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION note) {
    auto* record = static_cast<ReadRecord*>(note->pv);
    if (type == fdintCOPY_FILE) {
        if (record->throwOnCopy)
            throw std::runtime_error("target cannot be created");
        std::string path = (record->target / note->psz1).string();
        return hf::Open(path.data(), CRT_O_WRONLY | CRT_O_CREAT | CRT_O_TRUNC, CRT_S_IWRITE);
    }
    if (type == fdintCLOSE_FILE_INFO) {
        // FDI leaves the closing of the target to this notification, so without this call the
        // handle would stay open.
        hf::Close(note->hf);
        ++record->copied;
        return 1;
    }
    return 0;
}

TEST(CabinetCallbacks, ReaderLetsACallbackExceptionThroughAndStaysUsable) {
    TemporaryFolder work;
    TemporaryFilesIn temporary(work.Path() / "tmp");
    fs::path source = work.Path() / "member";
    std::ofstream(source, std::ios::binary) << RandomBytes(1000, 3);
    Record record;
    CCAB parameters;
    ERF error;
    HFCI writer = Create(error, parameters, work.Path() / "out", "read.cab", record);
    ASSERT_TRUE(Add(writer, source, "member"));
    ASSERT_TRUE(FCIFlushCabinet(writer, false, NextCabinet, RecordStatus));
    FCIDestroy(writer);

    HFDI reader =
        FDICreate(hf::Allocate, hf::Free, hf::Open, hf::Read, hf::Write, hf::Close, hf::Seek, cpuUNKNOWN, &error);
    // The second value switches throwOnCopy on for the first pass. The target is the work folder
    // itself, so the later pass overwrites the source file of the same name.
    ReadRecord read{work.Path(), true};
    std::string name = "read.cab";
    std::string folder = (work.Path() / "out").string() + "/";
    EXPECT_THROW(FDICopy(reader, name.data(), folder.data(), 0, Notify, nullptr, &read), std::runtime_error);
    read.throwOnCopy = false;
    EXPECT_TRUE(FDICopy(reader, name.data(), folder.data(), 0, Notify, nullptr, &read));
    // The first pass threw before a target was opened, so the count comes from the second pass
    // alone.
    EXPECT_EQ(read.copied, 1);
    FDIDestroy(reader);
}

}  // namespace
