#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <functional>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "archive/cab_decompressor.h"
#include "archive/cab_compressor.h"
#include "archive/cab_error.h"
#include "platform/wine_prefix.h"
#include "cab_test_helpers.h"

using namespace archive;
using cabtest::Quote;
using cabtest::RandomBytes;
using cabtest::ReadFile;
using cabtest::RunTool;
using cabtest::TempFolder;
using cabtest::WaitWhileBusy;
using cabtest::WriteFile;

namespace {

constexpr std::size_t kBlock = 32768;

struct Fixture {
    QObject owner;
    TCabDecompressor* decompressor;
    Fixture() : decompressor(new TCabDecompressor(&owner)) { decompressor->Loaded(); }
    void SelectAll() {
        for (int i = 0; i < decompressor->FileCount(); ++i) decompressor->Files(i).SetSelected(true);
    }
    void ExtractAndWait() {
        decompressor->Extract();
        WaitWhileBusy(*decompressor);
    }
};

// Packs the named files of Folder with gcab -cz, names relative to Folder.
std::filesystem::path MakeGcabCabinet(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                      const std::filesystem::path& cabinet) {
    std::string command = "cd " + Quote(folder) + " && gcab -cz " + Quote(cabinet);
    for (const auto& name : names) command += " " + Quote(name);
    EXPECT_EQ(RunTool(command), 0) << command;
    return cabinet;
}

void ExpectCabError(const std::function<void()>& action, const char* text) {
    try {
        action();
        ADD_FAILURE() << "no error, expected " << text;
    } catch (const ECabError& error) {
        EXPECT_STREQ(error.what(), text);
    }
}

TEST(CabDecompressor, RefusesWhatIsNoCabinet) {
    TempFolder temp;
    std::string header(36, '\0');
    header.replace(0, 4, "MSCF");
    header[16] = 36;  // first entry right after the header ...
    header[28] = 3;   // ... but three entries and no room for one
    const struct {
        const char* label;
        const char* contents;
        std::string bytes;
        const char* error;
    } cases[] = {
        {"missing", nullptr, "", "Cab File not found"},
        {"empty", "", "", "Not a Valid Cab Archive"},
        {"other signature", "PK\x03\x04 zip", "", "Not a Valid Cab Archive"},
        {"header cut short", "MSCF\x00\x00", "", "Not a Valid Cab Archive"},
        {"entries past the end", nullptr, header, "Not a Valid Cab Archive"},
        {"entry name without end", nullptr, header + std::string(16, '\x01') + "name", "Not a Valid Cab Archive"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = temp.Path() / (std::string(c.label) + ".cab");
        if (c.contents) WriteFile(path, c.contents);
        if (!c.bytes.empty()) WriteFile(path, c.bytes);
        Fixture f;
        ExpectCabError([&] { f.decompressor->SetCabFileName(path.string()); }, c.error);
        EXPECT_EQ(f.decompressor->FileCount(), 0);
    }
}

TEST(CabDecompressor, ListsEntriesAndKeepsSelectionSums) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "a.txt", std::string(100, 'a'));
    WriteFile(temp.Path() / "src" / "sub" / "b.txt", std::string(20, 'b'));
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", {"a.txt", "sub/b.txt"}, temp.Path() / "list.cab");
    Fixture f;
    f.decompressor->SetCabFileName(cabinet.string());
    ASSERT_EQ(f.decompressor->FileCount(), 2);
    EXPECT_EQ(f.decompressor->Files(0).FileName, "a.txt");
    EXPECT_EQ(f.decompressor->Files(1).FileName, "sub\\b.txt");
    EXPECT_EQ(f.decompressor->Files(0).Size, 100u);
    EXPECT_NE(f.decompressor->Files(0).Date, 0);
    for (int index : {-1, 2, 1000})
        ExpectCabError([&] { f.decompressor->Files(index); }, "Range Out of Bounds");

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
    ExpectCabError([&] { TFileData orphan(nullptr); }, "Invalid Parameter");
    ExpectCabError([&] { f.decompressor->SetTargetDir((temp.Path() / "missing").string() + "/"); },
                   "Invalid path specification.");
}

TEST(CabDecompressor, ExtractsGcabCabinetsIdentically) {
    TempFolder temp;
    const std::vector<std::string> names = {"index.txt", "store.dbx", "empty", "sub/deeper/c.bin"};
    WriteFile(temp.Path() / "src" / "index.txt", "0\x03" "Main Identity\x03" "1\r\n");
    WriteFile(temp.Path() / "src" / "store.dbx", RandomBytes(3 * kBlock + 5, 7) + std::string(100000, 'm'));
    WriteFile(temp.Path() / "src" / "empty", "");
    WriteFile(temp.Path() / "src" / "sub" / "deeper" / "c.bin", RandomBytes(777, 8));
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", names, temp.Path() / "gcab.cab");

    Fixture f;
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
    EXPECT_EQ(copied.size(), names.size());
    for (const auto& name : names)
        EXPECT_EQ(ReadFile(temp.Path() / "out" / name), ReadFile(temp.Path() / "src" / name)) << name;
    EXPECT_EQ(copied.back(), target + "sub\\deeper\\c.bin");
}

TEST(CabDecompressor, SelectionExistingTargetsAndRenames) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "keep.txt", "new contents");
    WriteFile(temp.Path() / "src" / "skip.txt", "never written");
    WriteFile(temp.Path() / "src" / "move.txt", "moved");
    const auto cabinet =
        MakeGcabCabinet(temp.Path() / "src", {"keep.txt", "skip.txt", "move.txt"}, temp.Path() / "sel.cab");
    const std::string target = temp.Folder("out");
    WriteFile(temp.Path() / "out" / "keep.txt", std::string(5000, 'o'));

    Fixture f;
    std::vector<std::string> told;
    f.decompressor->BeforeCopyFile = [&](std::string& name, bool existed) {
        told.push_back(name.substr(target.size()) + (existed ? " existed" : " new"));
        if (name == target + "move.txt") name = target + "elsewhere\\moved.txt";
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
        if (name.stored[0] == '/') continue;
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
        const auto at = bytes.find(from + '\0');
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, from.size(), name.hostile);
    }
    WriteFile(cabinet, bytes);

    const auto target = temp.Path() / "nest" / "target";
    std::filesystem::create_directories(target);
    Fixture f;
    f.decompressor->SetCabFileName(cabinet.string());
    f.decompressor->SetTargetDir(target.string() + "/");
    f.SelectAll();
    f.ExtractAndWait();
    EXPECT_TRUE(f.decompressor->Failed());
    EXPECT_NE(f.decompressor->LastError().find("Refused"), std::string::npos) << f.decompressor->LastError();
    EXPECT_EQ(ReadFile(target / "good.txt"), "good");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.Path() / "nest")) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(entry.path(), target / "good.txt");
        }
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp2.txt"));
}

TEST(CabDecompressor, DamagedCabinetsAreReportedNotPassedOver) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "data.bin", RandomBytes(8 * kBlock, 4));
    WriteFile(temp.Path() / "src" / "text.txt", std::string(200000, 't'));
    const auto original = MakeGcabCabinet(temp.Path() / "src", {"data.bin", "text.txt"}, temp.Path() / "good.cab");
    const std::string bytes = ReadFile(original);
    const struct {
        const char* label;
        std::string damaged;
    } cases[] = {
        {"cut short", bytes.substr(0, bytes.size() / 2)},
        {"byte changed", std::string(bytes).replace(bytes.size() / 3, 1, 1, static_cast<char>(bytes[bytes.size() / 3] ^ 0x5A))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const auto cabinet = temp.Path() / "damaged.cab";
        WriteFile(cabinet, c.damaged);
        Fixture f;
        bool ended = false;
        f.decompressor->OnEndDecompression = [&] { ended = true; };
        f.decompressor->SetCabFileName(cabinet.string());
        f.decompressor->SetTargetDir(temp.Folder("out"));
        f.SelectAll();
        f.ExtractAndWait();
        EXPECT_TRUE(ended);
        EXPECT_FALSE(f.decompressor->Busy());
        EXPECT_TRUE(f.decompressor->Failed());
        EXPECT_FALSE(f.decompressor->LastError().empty());
        // Whatever is left in the target is a whole, correct file.
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path() / "out"))
            EXPECT_TRUE(ReadFile(entry.path()) == ReadFile(temp.Path() / "src" / entry.path().filename())) << entry.path();
    }
}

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
    std::filesystem::current_path(workingFolder);
    EXPECT_TRUE(f.decompressor->Failed());
    EXPECT_EQ(f.decompressor->LastError(), "Invalid path specification.");
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path() / "cwd"));
}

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

TEST(CabDecompressor, AbortDuringExtraction) {
    TempFolder temp;
    std::vector<std::string> names;
    for (int i = 0; i < 5; ++i) {
        names.push_back("f" + std::to_string(i));
        WriteFile(temp.Path() / "src" / names.back(), RandomBytes(100000, i));
    }
    const auto cabinet = MakeGcabCabinet(temp.Path() / "src", names, temp.Path() / "abort.cab");
    Fixture f;
    std::atomic<bool> inWorker{false};
    bool ended = false;
    f.decompressor->OnEndDecompression = [&] { ended = true; };
    // The worker waits, before its first target, for the abort the test asks for.
    f.decompressor->BeforeCopyFile = [&](std::string&, bool) {
        inWorker = true;
        while (!f.decompressor->Aborting()) std::this_thread::yield();
    };
    f.decompressor->SetCabFileName(cabinet.string());
    f.decompressor->SetTargetDir(temp.Folder("out"));
    f.SelectAll();
    f.decompressor->Extract();
    while (!inWorker && f.decompressor->Busy()) std::this_thread::yield();
    ASSERT_TRUE(inWorker) << f.decompressor->LastError();
    f.decompressor->Abort();
    EXPECT_FALSE(f.decompressor->Busy());
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended);
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_FALSE(std::filesystem::exists(temp.Path() / "out" / names[i]));
    f.decompressor->Abort();
}

TEST(CabComponents, WindowsPathsRoundTripThroughThePrefix) {
    TempFolder temp;
    const auto driveC = temp.Path() / "drive_c";
    std::filesystem::create_directories(temp.Path() / "prefix" / "dosdevices");
    std::filesystem::create_symlink(driveC, temp.Path() / "prefix" / "dosdevices" / "c:");
    WriteFile(driveC / "stage" / "index.txt", "index");
    WriteFile(driveC / "stage" / "store" / "inbox.dbx", RandomBytes(50000, 5));
    std::filesystem::create_directories(driveC / "backups");
    std::filesystem::create_directories(driveC / "restore");
    platform::SetCurrentPrefix(temp.Path() / "prefix");

    QObject owner;
    auto* compressor = new TCabCompressor(&owner);
    compressor->Loaded();
    compressor->SetCabFileName("C:\\Backups\\15-12-2026 10-00-00.qvx");
    compressor->AddFiles("C:\\Stage\\", "*.*", true, false);
    compressor->Compress();
    WaitWhileBusy(*compressor);
    EXPECT_FALSE(compressor->Failed()) << compressor->LastError();

    auto* decompressor = new TCabDecompressor(&owner);
    decompressor->Loaded();
    decompressor->SetCabFileName("C:\\backups\\15-12-2026 10-00-00.qvx");
    ASSERT_EQ(decompressor->FileCount(), 2);
    EXPECT_EQ(decompressor->Files(1).FileName, "store\\inbox.dbx");
    decompressor->SetTargetDir("C:\\Restore\\");
    for (int i = 0; i < decompressor->FileCount(); ++i) decompressor->Files(i).SetSelected(true);
    decompressor->Extract();
    WaitWhileBusy(*decompressor);
    platform::SetCurrentPrefix(platform::DefaultPrefixFolder());
    EXPECT_FALSE(decompressor->Failed()) << decompressor->LastError();
    EXPECT_EQ(ReadFile(driveC / "restore" / "index.txt"), "index");
    EXPECT_EQ(ReadFile(driveC / "restore" / "store" / "inbox.dbx"), ReadFile(driveC / "stage" / "store" / "inbox.dbx"));
}

}  // namespace

int main(int argc, char** argv) { return cabtest::RunComponentTests(argc, argv); }
