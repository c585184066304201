/*
 * Runs the cabinet compressor as a component, from its defaults and file list to finished cabinets
 * that outside tools unpack. A test takes a loaded compressor, sets the cabinet name, adds files,
 * starts the run and waits for its end. The run works on a thread of its own, and some handlers
 * are called there, so tests that must catch it in the middle hold it inside such a handler and
 * talk to it through atomics. Results are read from the compressor after the wait, and from the
 * files left in a temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "archive/cab_compressor.h"
#include "archive/cab_error.h"
#include "cab_test_helpers.h"

using namespace archive;
using cabtest::Quote;
using cabtest::RandomBytes;
using cabtest::ReadFile;
using cabtest::RunTool;
using cabtest::TempFolder;
using cabtest::WriteFile;

namespace {

// A cabinet holds its data in blocks of at most this many uncompressed bytes, so sizes given as
// multiples of it say how many blocks a file fills.
constexpr std::uint32_t kBlock = 32768;

// A source folder: two files at the top, one in sub, one in sub\deeper.
void MakeSourceTree(const TempFolder& temp) {
    // The tests count on these sizes: 12, 3000, 5 and 1000 bytes, together 4017. The two files at
    // the top make 3012, and the two .txt files make 17.
    WriteFile(temp.Path() / "src" / "index.txt", "index line\r\n");
    WriteFile(temp.Path() / "src" / "b.dbx", std::string(3000, 'b'));
    WriteFile(temp.Path() / "src" / "sub" / "a.txt", "alpha");
    WriteFile(temp.Path() / "src" / "sub" / "deeper" / "c.bin", RandomBytes(1000, 3));
}

// The order of the members matters: ends is built from the compressor, so the pointer has to be
// set before it, and owner comes first so that it is destroyed last.
struct Fixture {
    QObject owner;
    TCabCompressor* compressor;
    cabtest::RunEnds ends;
    // Loaded puts the defaults in place, so it runs before a test sets anything of its own.
    Fixture() : compressor(new TCabCompressor(&owner)), ends(*compressor) { compressor->Loaded(); }
    void CompressAndWait() {
        compressor->Compress();
        ends.WaitForNext();
    }
};

// The names are in list order, so comparing them also checks the sorting.
std::vector<std::string> CabNames(const TCabCompressor& compressor) {
    std::vector<std::string> names;
    for (const auto& info : compressor.Files())
        names.push_back(info.CabName);
    return names;
}

// Loaded overwrites what was set before it: ctNone becomes ctMsZip and level 15 becomes 21.
// Properties therefore have to be set after Loaded, not before.
TEST(CabCompressor, LoadedSetsDefaultsAndParameters) {
    Fixture f;
    f.compressor->CompressionType = ctNone;
    f.compressor->LzxLevel = 15;
    f.compressor->Loaded();
    EXPECT_EQ(f.compressor->CompressionType, ctMsZip);
    EXPECT_EQ(f.compressor->LzxLevel, 21);
    EXPECT_EQ(f.compressor->QuantumLevel, 7);
    EXPECT_EQ(f.compressor->QuantumMemory, 21);
    const platform::cabinet::CCAB& parameters = f.compressor->CabParameters();
    EXPECT_EQ(parameters.cb, 50000000u);
    EXPECT_EQ(parameters.cbFolderThresh, 50000000u);
    EXPECT_STREQ(parameters.szCab, "Test.cab");
    EXPECT_STREQ(parameters.szCabPath, "C:\\");
    EXPECT_STREQ(parameters.szDisk, "Disk1");
}

TEST(CabCompressor, AddFilesWithAndWithoutRecursion) {
    TempFolder temp;
    MakeSourceTree(temp);
    // Files of a folder come first, sorted by name, and its subfolders follow. The mask "*.TXT"
    // finds index.txt and sub\a.txt, so case does not matter in matching.
    const struct {
        const char* mask;
        bool recurse;
        std::vector<std::string> names;
        std::uint64_t total;
    } cases[] = {
        {"*.*", false, {"b.dbx", "index.txt"}, 3012},
        {"*.*", true, {"b.dbx", "index.txt", "sub\\a.txt", "sub\\deeper\\c.bin"}, 4017},
        {"*.TXT", true, {"index.txt", "sub\\a.txt"}, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + (c.recurse ? " recursive" : " flat"));
        Fixture f;
        ASSERT_TRUE(f.compressor->AddFiles(temp.Folder("src"), c.mask, c.recurse, false));
        EXPECT_EQ(CabNames(*f.compressor), c.names);
        EXPECT_EQ(f.compressor->TotalBytes(), c.total);
        for (const auto& info : f.compressor->Files()) {
            // The full path is the folder text directly followed by the name in the cabinet, so
            // the folder has to end with a separator, and the part below it keeps its backslashes.
            EXPECT_EQ(info.FullPath, temp.Folder("src") + info.CabName);
            EXPECT_EQ(info.Mask, c.mask);
        }
        EXPECT_TRUE(f.compressor->ClearFiles());
        EXPECT_TRUE(f.compressor->Files().empty());
        EXPECT_EQ(f.compressor->TotalBytes(), 0u);
    }
}

// The handler gets the bare name, "a.txt" and not "sub\a.txt", and decides through the reference.
// Refusing b.dbx takes its 3000 bytes off the total as well, which leaves 1017.
TEST(CabCompressor, AddingFileHandlerKeepsFilesOut) {
    TempFolder temp;
    MakeSourceTree(temp);
    Fixture f;
    std::vector<std::string> offered;
    f.compressor->OnAddingFile = [&](const std::string& fullPath, const std::string& name, bool& allow) {
        offered.push_back(name);
        EXPECT_EQ(fullPath.substr(fullPath.size() - name.size()), name);
        allow = name != "b.dbx";
    };
    f.compressor->AddFiles(temp.Folder("src"), "*.*", true, true);
    EXPECT_EQ(offered, (std::vector<std::string>{"b.dbx", "index.txt", "a.txt", "c.bin"}));
    EXPECT_EQ(CabNames(*f.compressor), (std::vector<std::string>{"index.txt", "sub\\a.txt", "sub\\deeper\\c.bin"}));
    EXPECT_EQ(f.compressor->TotalBytes(), 1017u);
    // Execute comes from the last argument of AddFiles, which is true here.
    EXPECT_EQ(f.compressor->Files().front().Execute, 1);
}

// A name needs a folder that exists, a file part, and a length within limits. A backslash
// separates as well as a slash does, and only the last extension is dropped for the base name, so
// "archive.tar.cab" gives "archive.tar".
TEST(CabCompressor, CabFileNameIsValidated) {
    TempFolder temp;
    const std::string folder = temp.Path().string();
    const struct {
        std::string name;
        bool valid;
        const char* baseName;
    } cases[] = {
        {folder + "/missing/x.cab", false, ""},
        {"x.cab", false, ""},
        {folder + "/", false, ""},
        {folder + "/" + std::string(300, 'n') + ".cab", false, ""},
        {folder + "/archive.tar.cab", true, "archive.tar"},
        {folder + "\\plain", true, "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        if (!c.valid) {
            try {
                f.compressor->SetCabFileName(c.name);
                ADD_FAILURE() << "accepted";
            } catch (const ECabError& error) {
                EXPECT_STREQ(error.what(), "Not a valid filename");
            }
            // A refused name leaves the property as it was, which is empty on a new compressor.
            EXPECT_EQ(f.compressor->CabFileName(), "");
            continue;
        }
        f.compressor->SetCabFileName(c.name);
        EXPECT_EQ(f.compressor->CabFileName(), c.name);
        EXPECT_EQ(f.compressor->BaseName(), c.baseName);
        // Path and file name are stored apart but must join to exactly the name given, with its
        // own separator kept.
        EXPECT_EQ(std::string(f.compressor->CabParameters().szCabPath) + f.compressor->CabParameters().szCab, c.name);
    }
}

TEST(CabCompressor, EmptyListPostsOnlyBeginAndEnd) {
    TempFolder temp;
    Fixture f;
    std::vector<std::string> events;
    f.compressor->OnBeginCompression = [&] { events.push_back("begin"); };
    f.compressor->OnEndCompression = [&] { events.push_back("end"); };
    f.compressor->OnStatusChange = [&](std::uint64_t, std::uint64_t) { events.push_back("status"); };
    f.compressor->SetCabFileName(temp.Path().string() + "/empty.cab");
    // Aborting with no run under way must leave nothing behind that stops the next run, which is
    // expected to begin and end as usual.
    f.compressor->Abort();
    f.CompressAndWait();
    EXPECT_EQ(events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "empty.cab"));
    EXPECT_FALSE(f.compressor->Failed());
}

// Two percent of 100 blocks is two blocks, so the run makes 50 reports. The data is random, but
// progress counts source bytes and not compressed ones, which is why the total is exactly 100
// blocks.
TEST(CabCompressor, StatusEveryTwoPercent) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "big.bin", RandomBytes(100 * kBlock, 1));
    Fixture f;
    std::vector<std::uint64_t> reports;
    f.compressor->OnStatusChange = [&](std::uint64_t processed, std::uint64_t total) {
        EXPECT_EQ(total, 100u * kBlock);
        reports.push_back(processed);
    };
    f.compressor->SetCabFileName(temp.Path().string() + "/status.cab");
    f.compressor->AddFiles(temp.Folder("src"), "*.*", false, false);
    f.CompressAndWait();
    ASSERT_FALSE(f.compressor->Failed()) << f.compressor->LastError();
    EXPECT_EQ(reports.size(), 50u);
    EXPECT_EQ(f.compressor->ProcessedBytes(), 100u * kBlock);
}

TEST(CabCompressor, SettersAndListAreFrozenWhileBusy) {
    TempFolder temp;
    MakeSourceTree(temp);
    Fixture f;
    // Both flags are shared between the worker and the test thread, so they are atomic.
    std::atomic<bool> inWorker{false}, release{false};
    // The worker parks in its first temporary-file deletion until the test has probed the component.
    f.compressor->OnDeleteFile = [&](const std::string&) {
        inWorker = true;
        while (!release)
            std::this_thread::yield();
    };
    f.compressor->SetCabFileName(temp.Path().string() + "/frozen.cab");
    f.compressor->AddFiles(temp.Folder("src"), "*.*", true, false);
    f.compressor->Compress();
    // The loop also ends when the run stops without reaching the handler, so a run that fails
    // early shows up in the assertion below instead of hanging the test.
    while (!inWorker && f.compressor->Busy())
        std::this_thread::yield();
    ASSERT_TRUE(inWorker) << f.compressor->LastError();

    // While the run is on, ClearFiles and AddFiles answer false, and the setters and a second
    // Compress are ignored without an error. The checks that follow look for the old values.
    EXPECT_TRUE(f.compressor->Busy());
    EXPECT_FALSE(f.compressor->ClearFiles());
    EXPECT_FALSE(f.compressor->AddFiles(temp.Folder("src"), "*.*", true, false));
    f.compressor->SetMaxCabSize(1234);
    f.compressor->SetCabFileName(temp.Path().string() + "/other.cab");
    f.compressor->Compress();
    EXPECT_EQ(f.compressor->Files().size(), 4u);
    EXPECT_NE(f.compressor->CabParameters().cb, 1234u);
    EXPECT_EQ(f.compressor->CabFileName(), temp.Path().string() + "/frozen.cab");
    // The worker spins until this is set, so it has to come before the wait or the run would not
    // end.
    release = true;
    f.ends.WaitForNext();
    EXPECT_FALSE(f.compressor->Failed()) << f.compressor->LastError();
    EXPECT_TRUE(std::filesystem::exists(temp.Path() / "frozen.cab"));
}

TEST(CabCompressor, CabinetPassesRealToolsAndKeepsContents) {
    TempFolder temp;
    MakeSourceTree(temp);
    WriteFile(temp.Path() / "src" / "empty.txt", "");
    // The random part fills five blocks and 17 bytes, so it ends just past a block border, and the
    // run of 200000 equal bytes after it compresses very well. With the empty file beside it, the
    // cabinet covers data that shrinks, data that does not, and no data.
    WriteFile(temp.Path() / "src" / "store.dbx", RandomBytes(5 * kBlock + 17, 9) + std::string(200000, 'x'));
    Fixture f;
    std::set<std::string> placed, sourcesClosed;
    f.compressor->OnPlaceFile = [&](const std::string& name) { placed.insert(name); };
    f.compressor->OnCloseSourceFile = [&](const std::string& name, int) { sourcesClosed.insert(name); };
    const auto cabinet = temp.Path() / "backup.qvx";
    // This is the largest signed 32-bit number, far above the size of the test data, so everything
    // has to fit into one cabinet.
    f.compressor->SetMaxCabSize(2147483647);
    f.compressor->SetCabFileName(cabinet.string());
    f.compressor->AddFiles(temp.Folder("src"), "*.*", true, false);
    f.CompressAndWait();
    ASSERT_FALSE(f.compressor->Failed()) << f.compressor->LastError();
    EXPECT_FALSE(f.compressor->SpilledIntoNextCabinet());

    std::set<std::string> expectedNames, expectedSources;
    for (const auto& info : f.compressor->Files()) {
        expectedNames.insert(info.CabName);
        expectedSources.insert(info.FullPath);
    }
    // Sets are compared, so it matters which names were told and not how often or in what order.
    EXPECT_EQ(placed, expectedNames);
    EXPECT_EQ(sourcesClosed, expectedSources);

    EXPECT_EQ(RunTool("cabextract -t " + Quote(cabinet)), 0);
    EXPECT_EQ(RunTool("7z t " + Quote(cabinet)), 0);
    ASSERT_EQ(RunTool("cabextract -q -d " + Quote(temp.Path() / "out") + " " + Quote(cabinet)), 0);
    for (const auto& info : f.compressor->Files()) {
        std::string relative = info.CabName;
        // Names in the cabinet use backslashes, while the extracted files lie in real folders on
        // the host.
        std::replace(relative.begin(), relative.end(), '\\', '/');
        EXPECT_EQ(ReadFile(temp.Path() / "out" / relative), ReadFile(temp.Path() / "src" / relative)) << relative;
    }
}

// Files packed from their place take their turn among the folder's own by
// name, are read where they lie (a name there may hold a backslash), one
// refused when it is added stays out, and one gone by then is left out
// under the name given for it.
TEST(CabCompressor, FilesFromTheirPlaceAreMergedByNameAndReadWhereTheyLie) {
    TempFolder temp;
    MakeSourceTree(temp);
    const auto place = temp.Path() / "place";
    WriteFile(place / "odd\\name.txt", "from its place");
    const auto entry = [&](const std::string& cabName, const std::string& source, const std::string& hostName) {
        TFileInfo info;
        info.SearchRec.Name = cabName;
        // The file "gone.txt" is not created, and file_size would throw for it, so its entry is
        // listed with size 0.
        info.SearchRec.Size = std::filesystem::exists(place / hostName) ? std::filesystem::file_size(place / hostName) : 0;
        info.SearchRec.Attr = 0x20;
        info.FullPath = source;
        info.CabName = cabName;
        info.HostPath = (place / hostName).string();
        return info;
    };
    // The list is deliberately out of order, so a.doc can only come first if the compressor sorts
    // these entries in among the others. Each entry has a Windows path for display in FullPath and
    // the host file to read in HostPath.
    const TFileList fromPlace{entry("refused.doc", "C:\\docs\\odd\\name.txt", "odd\\name.txt"),
                              entry("c.doc", "C:\\docs\\gone.txt", "gone.txt"),
                              entry("a.doc", "C:\\docs\\odd\\name.txt", "odd\\name.txt")};
    Fixture f;
    f.compressor->OnAddingFile = [](const std::string&, const std::string& name, bool& allowAdd) {
        allowAdd = name != "refused.doc";
    };
    const auto cabinet = temp.Path() / "backup.qvx";
    f.compressor->SetCabFileName(cabinet.string());
    // Without this, a source that cannot be read fails the whole run, as the vanished source does
    // in the test of worker failures.
    f.compressor->SkipUnreadableSources = true;
    ASSERT_TRUE(f.compressor->AddFiles(temp.Folder("src"), "*.*", true, false, fromPlace));
    EXPECT_EQ(CabNames(*f.compressor), (std::vector<std::string>{"a.doc", "b.dbx", "c.doc", "index.txt", "sub\\a.txt",
                                                                 "sub\\deeper\\c.bin"}));
    f.CompressAndWait();
    ASSERT_FALSE(f.compressor->Failed()) << f.compressor->LastError();

    ASSERT_EQ(f.compressor->SkippedFiles().size(), 1u);
    // The skipped file is reported by its Windows path and its name in the cabinet, not by the
    // host path it was to be read from.
    EXPECT_EQ(f.compressor->SkippedFiles()[0].FullPath, "C:\\docs\\gone.txt");
    EXPECT_EQ(f.compressor->SkippedFiles()[0].CabName, "c.doc");
    ASSERT_EQ(RunTool("cabextract -q -d " + Quote(temp.Path() / "out") + " " + Quote(cabinet)), 0);
    EXPECT_EQ(ReadFile(temp.Path() / "out" / "a.doc"), "from its place");
    EXPECT_EQ(ReadFile(temp.Path() / "out" / "b.dbx"), std::string(3000, 'b'));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "out" / "c.doc"));
}

TEST(CabCompressor, SpillIntoFurtherCabinetIsToldAndNamed) {
    TempFolder temp;
    // Four random files of 200000 bytes hardly shrink, so about 800000 bytes meet a limit of
    // 300000 and need further cabinets.
    for (int i = 0; i < 4; ++i)
        WriteFile(temp.Path() / "src" / ("f" + std::to_string(i)), RandomBytes(200000, i));
    Fixture f;
    std::vector<std::string> asked;
    // The handler only records what is proposed and leaves both strings alone, so the names seen
    // are the compressor's own.
    f.compressor->OnGetNextCab = [&](std::string& cabinet, std::string& disk) {
        asked.push_back(cabinet + "|" + disk);
    };
    f.compressor->SetMaxCabSize(300000);
    f.compressor->SetCabFileName(temp.Path().string() + "/archive.tar.cab");
    f.compressor->AddFiles(temp.Folder("src"), "*.*", false, false);
    f.CompressAndWait();
    ASSERT_FALSE(f.compressor->Failed()) << f.compressor->LastError();
    EXPECT_TRUE(f.compressor->SpilledIntoNextCabinet());
    ASSERT_FALSE(asked.empty());
    for (const auto& name : asked) {
        const auto bar = name.find('|');
        const std::string number = name.substr(bar + 1);
        // The proposed name is the base name with the disk text put in before ".cab", and that
        // base name still has its ".tar".
        EXPECT_EQ(name.substr(0, bar), temp.Path().string() + "/archive.tar" + number + ".cab");
    }
}

// A file larger than one entry may hold goes in as consecutive pieces named
// after it, which other tools extract and cat joins to the file; the files
// beside it are whole entries as before.
TEST(CabCompressor, AFileLargerThanAnEntryIsStoredInPiecesThatCatJoins) {
    TempFolder temp;
    const std::string large = RandomBytes(5 * 1024 * 1024 / 2, 3);
    WriteFile(temp.Path() / "src" / "12.doc", large);
    WriteFile(temp.Path() / "src" / "index.txt", "the index");
    Fixture f;
    // The large file has 2621440 bytes, so pieces of at most 1048576 make two full ones and a
    // third of 524288.
    f.compressor->MaxEntrySize = 1024 * 1024;
    f.compressor->SetCabFileName(temp.Path().string() + "/pieces.cab");
    f.compressor->AddFiles(temp.Folder("src"), "*.*", false, false);
    f.CompressAndWait();
    ASSERT_FALSE(f.compressor->Failed()) << f.compressor->LastError();

    const std::filesystem::path cabinet = temp.Path() / "pieces.cab";
    EXPECT_EQ(RunTool("cabextract -t " + Quote(cabinet)), 0);
    ASSERT_EQ(RunTool("cabextract -q -d " + Quote(temp.Path() / "out") + " " + Quote(cabinet)), 0);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path() / "out"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"12.doc.001", "12.doc.002", "12.doc.003", "index.txt"}));
    EXPECT_EQ(std::filesystem::file_size(temp.Path() / "out" / "12.doc.001"), 1024u * 1024u);
    EXPECT_EQ(std::filesystem::file_size(temp.Path() / "out" / "12.doc.003"), 512u * 1024u);
    // The shell sorts the names it finds, and suffixes of equal width with leading zeros sort in
    // number order, so cat joins the pieces as they were cut.
    ASSERT_EQ(RunTool("(cd " + Quote(temp.Path() / "out") + " && cat 12.doc.* > ../joined)"), 0);
    // A plain true or false check is used because a failed EXPECT_EQ would print megabytes of
    // random data.
    EXPECT_TRUE(ReadFile(temp.Path() / "joined") == large);
    EXPECT_EQ(ReadFile(temp.Path() / "out" / "index.txt"), "the index");
}

// A file in pieces is read as one file: a change between its pieces, or
// since it was listed, counts as a change while it is read. Until its first
// piece is in, it is read again as it then stands, or left out and named
// when it keeps changing; once a piece is in, none can be taken back, so
// the run fails rather than store pieces of two versions of the file.
TEST(CabCompressor, AFileInPiecesIsStoredWholeFromOneVersionOrNotAtAll) {
    enum class Stored { Whole, LeftOut, RunFails };
    // Reads are counted from 1, so -1 cannot equal the number of a real read.
    constexpr int kEveryRead = -1;
    const std::string listed = RandomBytes(3000, 5);
    // The grown version starts with the listed bytes and has 4500 in all, while the rewritten one
    // has 3100 different bytes. All three versions differ in size.
    const std::string grown = listed + RandomBytes(1500, 6);
    const std::string rewritten = RandomBytes(3100, 7);
    const struct {
        const char* label;
        bool grownAfterListing;
        int changeAtRead;  // the read of the file after which it changes; 0 for none
        Stored stored;
    } cases[] = {
        {"grown after it was listed", true, 0, Stored::Whole},
        {"grows while its first piece is read", false, 1, Stored::Whole},
        {"keeps changing while its first piece is read", false, kEveryRead, Stored::LeftOut},
        // A piece smaller than a read is read in one read and an empty one:
        // the third read is of the second piece.
        {"changes while its second piece is read", false, 3, Stored::RunFails},
    };
    // A failed assertion ends its own case only.
    const auto check = [&](const auto& c) {
        TempFolder temp;
        const std::filesystem::path source = temp.Path() / "src" / "12.doc";
        WriteFile(source, listed);
        WriteFile(temp.Path() / "src" / "index.txt", "the index");
        Fixture f;
        // The 3000 listed bytes make three pieces of 1000. Read 1 takes the first piece, read 2
        // finds its end and read 3 belongs to the second piece, so a change at read 3 comes when a
        // piece is already in the cabinet.
        f.compressor->MaxEntrySize = 1000;
        f.compressor->SkipUnreadableSources = true;
        const std::filesystem::path cabinet = temp.Path() / "pieces.cab";
        f.compressor->SetCabFileName(cabinet.string());
        f.compressor->AddFiles(temp.Folder("src"), "*.*", false, false);
        // The change comes after AddFiles, so the list still says 3000 bytes while 4500 lie on
        // disk.
        if (c.grownAfterListing)
            WriteFile(source, grown);
        int reads = 0;
        // The handler is told of reads of index.txt too, so it first filters by path and counts
        // only those of the file under test.
        f.compressor->OnSourceRead = [&](const std::string& fullPath) {
            if (fullPath != source.string())
                return;
            // With a change at every read, odd reads leave 4500 bytes and even reads leave 3100,
            // so another attempt at the first piece meets a changed file again.
            ++reads;
            // Each change gives a new size, so it is seen whatever the clock's grain.
            if (c.changeAtRead == kEveryRead)
                WriteFile(source, reads % 2 == 1 ? grown : rewritten);
            else if (reads == c.changeAtRead)
                WriteFile(source, c.stored == Stored::Whole ? grown : rewritten);
        };
        f.CompressAndWait();

        if (c.stored == Stored::RunFails) {
            EXPECT_TRUE(f.compressor->Failed()) << "stored though it changed between its pieces";
            EXPECT_EQ(f.compressor->LastErrorKind(), TCabFailureKind::FileAccess);
            // The message names the file, so a failed run tells which source was the cause.
            EXPECT_NE(f.compressor->LastError().find("12.doc kept changing"), std::string::npos)
                << f.compressor->LastError();
            EXPECT_FALSE(std::filesystem::exists(cabinet));
            return;
        }
        ASSERT_FALSE(f.compressor->Failed()) << f.compressor->LastError();
        ASSERT_EQ(RunTool("cabextract -q -d " + Quote(temp.Path() / "out") + " " + Quote(cabinet)), 0);
        EXPECT_EQ(ReadFile(temp.Path() / "out" / "index.txt"), "the index");
        if (c.stored == Stored::LeftOut) {
            ASSERT_EQ(f.compressor->SkippedFiles().size(), 1u);
            EXPECT_EQ(f.compressor->SkippedFiles()[0].CabName, "12.doc");
            EXPECT_NE(f.compressor->SkippedFiles()[0].Reason.find("kept changing"), std::string::npos);
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(temp.Path() / "out"))
                names.insert(entry.path().filename().string());
            // A file that is left out leaves no piece behind, so the index is the only entry.
            EXPECT_EQ(names, std::set<std::string>{"index.txt"});
            return;
        }
        EXPECT_TRUE(f.compressor->SkippedFiles().empty());
        ASSERT_EQ(RunTool("(cd " + Quote(temp.Path() / "out") + " && cat 12.doc.* > ../joined)"), 0);
        // The joined pieces must be the 4500 bytes of the later version. Only the two sizes are
        // printed on failure, not the data.
        EXPECT_TRUE(ReadFile(temp.Path() / "joined") == grown)
            << ReadFile(temp.Path() / "joined").size() << " bytes stored of " << grown.size();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        check(c);
    }
}

TEST(CabCompressor, WorkerFailuresAreKeptAndLeaveNoCabinet) {
    const struct {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing. Each one spoils
        // the run after the files were listed and before Compress, so the fault is met by the
        // worker.
        void (*spoil)(TCabCompressor&, const TempFolder&);
        TCabFailureKind kind;
        const char* detail;
    } cases[] = {
        {"source vanished",
         [](TCabCompressor&, const TempFolder& t) { std::filesystem::remove(t.Path() / "src" / "b.dbx"); },
         TCabFailureKind::FileAccess, "b.dbx\". No such file"},
        {"compression not available", [](TCabCompressor& c, const TempFolder&) { c.CompressionType = ctQuantum; },
         TCabFailureKind::Other, "compression type is not available"},
        {"cabinet cannot be created",
         [](TCabCompressor&, const TempFolder& t) {
             // A directory takes the cabinet's name, so opening the cabinet for writing fails.
             std::filesystem::create_directories(t.Path() / "out" / "failed.cab");
         },
         TCabFailureKind::FileAccess, "failed.cab\". Is a directory"},
        {"next cabinet in a missing folder",
         [](TCabCompressor& c, const TempFolder& t) {
             // The new file was not there when the folder was listed, so the list is cleared and
             // built again. Its 100000 random bytes do not fit under the limit of 30000, which
             // forces the request for a next cabinet, and the handler answers with a folder that
             // does not exist.
             WriteFile(t.Path() / "src" / "large.bin", RandomBytes(100000, 8));
             c.ClearFiles();
             c.AddFiles(t.Folder("src"), "*.*", true, false);
             c.SetMaxCabSize(30000);
             c.OnGetNextCab = [](std::string& cabinet, std::string&) { cabinet = "/nonexistent-folder/next.cab"; };
         },
         TCabFailureKind::Other, "Not a valid Pathname"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder temp;
        MakeSourceTree(temp);
        Fixture f;
        bool ended = false;
        f.compressor->OnEndCompression = [&] { ended = true; };
        // The returned path is dropped: the call is made for the folder itself, which has to exist
        // before SetCabFileName accepts a name in it.
        temp.Folder("out");
        f.compressor->SetCabFileName(temp.Path().string() + "/out/failed.cab");
        f.compressor->AddFiles(temp.Folder("src"), "*.*", true, false);
        c.spoil(*f.compressor, temp);
        f.CompressAndWait();
        EXPECT_TRUE(ended);
        EXPECT_TRUE(f.compressor->Failed());
        EXPECT_EQ(f.compressor->LastErrorKind(), c.kind);
        EXPECT_NE(f.compressor->LastError().find(c.detail), std::string::npos) << f.compressor->LastError();
        // Only a regular file counts as a cabinet left behind, since in one case a directory of
        // that name was put there by the test.
        EXPECT_FALSE(std::filesystem::is_regular_file(temp.Path() / "out" / "failed.cab"));
    }
}

// The end is announced only once the run is over: a handler that starts the
// next run at once finds the compressor idle, and the run it starts happens.
TEST(CabCompressor, EndHandlerFindsTheCompressorIdle) {
    TempFolder temp;
    MakeSourceTree(temp);
    Fixture f;
    std::vector<bool> busyAtEnd;
    f.compressor->OnEndCompression = [&] {
        busyAtEnd.push_back(f.compressor->Busy());
        // Only the first end starts another run; without this condition each end would start the
        // next and the chain would not stop.
        if (busyAtEnd.size() == 1) {
            f.compressor->SetCabFileName(temp.Path().string() + "/second.cab");
            f.compressor->Compress();
        }
    };
    f.compressor->SetCabFileName(temp.Path().string() + "/first.cab");
    f.compressor->AddFiles(temp.Folder("src"), "*.*", true, false);
    f.CompressAndWait();
    // Just one end has been seen so far. The second run is already started by then, so it needs a
    // wait of its own.
    ASSERT_EQ(busyAtEnd, std::vector<bool>{false});
    f.ends.WaitForNext();
    EXPECT_EQ(busyAtEnd, (std::vector<bool>{false, false}));
    EXPECT_FALSE(f.compressor->Failed()) << f.compressor->LastError();
    // The second run uses the file list left by the first, and equal bytes show that neither the
    // cabinet's own name nor the moment of the run gets into the cabinet.
    EXPECT_EQ(ReadFile(temp.Path() / "second.cab"), ReadFile(temp.Path() / "first.cab"));
}

// With no temporary folder from the prefix, the spill goes to a folder of
// the run's own under TMPDIR: never a CAB folder or link someone left there.
TEST(CabCompressor, SpillGoesToAPrivateFolderOfTheRun) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "mail.dbx", RandomBytes(3 * kBlock, 6));
    const std::filesystem::path shared = std::getenv("TMPDIR");
    const auto planted = shared / "CAB";
    std::filesystem::create_directories(temp.Path() / "elsewhere");
    // The link stands where a shared folder called CAB would be. A spill that followed it would
    // leave its files in "elsewhere", which is checked at the end.
    std::filesystem::create_symlink(temp.Path() / "elsewhere", planted);
    Fixture f;
    std::vector<std::string> folders;
    // Called on the worker as each temporary file goes, while its folder is still there.
    f.compressor->OnDeleteFile = [&](const std::string& name) {
        const std::string folder = name.substr(0, name.rfind('/'));
        struct stat status {};
        // lstat looks at the entry itself, so a link to a folder would fail the directory check,
        // where stat would follow it and pass. Mode 0700 and the user id show that the folder
        // belongs to this user and is closed to others.
        ASSERT_EQ(::lstat(folder.c_str(), &status), 0) << folder;
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << folder;
        EXPECT_EQ(status.st_mode & 0777, 0700u) << folder;
        EXPECT_EQ(status.st_uid, ::getuid());
        EXPECT_EQ(std::filesystem::path(folder).parent_path(), shared);
        folders.push_back(folder);
    };
    f.compressor->SetCabFileName(temp.Path().string() + "/spill.cab");
    f.compressor->AddFiles(temp.Folder("src"), "*.*", false, false);
    f.CompressAndWait();
    // This removes the link and not its target. It comes before the first assertion on the run, so
    // a failure does not leave the link in the temporary folder for other tests.
    std::filesystem::remove(planted);
    ASSERT_FALSE(f.compressor->Failed()) << f.compressor->LastError();
    ASSERT_FALSE(folders.empty());
    EXPECT_NE(folders.front(), planted.string());
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path() / "elsewhere"));
    // The run removes its folder as well as the files in it.
    EXPECT_FALSE(std::filesystem::exists(folders.front()));
    EXPECT_EQ(RunTool("cabextract -t " + Quote(temp.Path() / "spill.cab")), 0);
}

TEST(CabCompressor, AbortWhileAddingResetsAndLeavesNoCabinet) {
    TempFolder temp;
    // Six random files of 200000 bytes against a limit of 300000 make sure that a next cabinet is
    // asked for while files are still waiting to be placed.
    for (int i = 0; i < 6; ++i)
        WriteFile(temp.Path() / "src" / ("f" + std::to_string(i)), RandomBytes(200000, i));
    Fixture f;
    std::atomic<bool> inWorker{false};
    std::vector<std::string> placed;
    bool ended = false;
    f.compressor->OnEndCompression = [&] { ended = true; };
    f.compressor->OnPlaceFile = [&](const std::string& name) { placed.push_back(name); };
    // The worker waits, inside the run, for the abort the test is about to ask for.
    f.compressor->OnGetNextCab = [&](std::string&, std::string&) {
        inWorker = true;
        // The worker leaves this loop only once the abort has been asked for, so the abort is sure
        // to fall inside the run.
        while (!f.compressor->Aborting())
            std::this_thread::yield();
    };
    const std::string cabinet = temp.Path().string() + "/aborted.cab";
    f.compressor->SetMaxCabSize(300000);
    f.compressor->SetCabFileName(cabinet);
    f.compressor->AddFiles(temp.Folder("src"), "*.*", false, false);
    f.compressor->Compress();
    while (!inWorker && f.compressor->Busy())
        std::this_thread::yield();
    ASSERT_TRUE(inWorker) << f.compressor->LastError();
    f.compressor->Abort();

    // Abort returns only when the worker has stopped, so these values can be checked straight
    // away. The list, the totals and the cabinet parameters are back at their defaults, but the
    // cabinet file name set by the caller is kept. An abort does not count as a failure.
    EXPECT_FALSE(f.compressor->Busy());
    EXPECT_FALSE(f.compressor->Aborting());
    EXPECT_TRUE(f.compressor->Files().empty());
    EXPECT_EQ(f.compressor->TotalBytes(), 0u);
    EXPECT_EQ(f.compressor->CabFileName(), cabinet);
    EXPECT_EQ(f.compressor->CabParameters().cb, 50000000u);
    EXPECT_STREQ(f.compressor->CabParameters().szCab, "Test.cab");
    EXPECT_FALSE(f.compressor->Failed());
    // The end event is posted to this thread's queue, so the handler runs only when events are
    // processed here and not inside Abort.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended);
    EXPECT_LT(placed.size(), 6u);
    // Only directories may be left, so neither the first cabinet, nor a further one, nor a
    // temporary file remains beside the source folder.
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
        EXPECT_TRUE(entry.is_directory()) << "left behind: " << entry.path();
}

}  // namespace

int main(int argc, char** argv) {
    return cabtest::RunComponentTests(argc, argv);
}
