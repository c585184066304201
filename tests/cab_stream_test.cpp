#include <gtest/gtest.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "archive/cab_compressor.h"
#include "archive/cab_error.h"
#include "archive/cab_notifications.h"
#include "archive/cab_stream.h"
#include "archive/cab_temp_dir.h"
#include "cab_test_helpers.h"

using namespace archive;
using cabtest::ReadFile;
using cabtest::TempFolder;
using cabtest::WriteFile;

namespace {

struct OpenCase {
    const char* label;
    int flags;
    bool exists;
    std::uint16_t mode;
    bool canRead;
    bool canWrite;
};

TEST(CabStream, OpenFlagsChooseAccessAndMode) {
    const OpenCase cases[] = {
        {"binary read-only", 0x8000, true, 0x0040, true, false},
        {"read-write without create opens for reading", 0x0002, true, 0x0040, true, false},
        {"write-only", 0x0001, true, 0x0041, false, true},
        {"write-only exclusive", 0x0401, true, 0x0011, false, true},
        {"read exclusive", 0x0400, true, 0x0010, true, false},
        {"truncate alone has no effect", 0x0200, true, 0x0040, true, false},
        {"create read-write in missing folders", 0x0102, false, 0xFFFF, true, true},
        {"create empties an existing file", 0x0100, true, 0xFFFF, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempFolder temp;
        const auto path = temp.Path() / "deep" / "er" / "file.bin";
        if (c.exists) WriteFile(path, "0123456789");
        TCabStream registry;
        std::uint16_t mode = 0x1234;
        const int handle = registry.OpenFile(path.string(), c.flags, &mode);
        EXPECT_EQ(mode, c.mode);
        TCustomFileStream* stream = registry.FindStream(handle);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->FileName(), path.string());
        char buffer[4] = {};
        const bool created = (c.flags & kOpenCreate) != 0;
        EXPECT_EQ(stream->Read(buffer, 4) == (created ? 0 : 4), c.canRead);
        EXPECT_EQ(stream->Write("AB", 2) == 2, c.canWrite);
        registry.CloseFile(handle);
        const std::string expected = created ? "AB" : c.canWrite ? "AB23456789" : "0123456789";
        EXPECT_EQ(ReadFile(path), expected);
    }
}

TEST(CabStream, MissingFileWithoutCreateIsTheStreamsOwnFailure) {
    TempFolder temp;
    TCabStream registry;
    EXPECT_THROW(registry.OpenFile((temp.Path() / "absent").string(), 0), EFileStreamError);
    EXPECT_THROW(registry.OpenFile((temp.Path() / "absent").string(), kOpenWriteOnly), EFileStreamError);
    EXPECT_EQ(registry.Count(), 0u);
}

TEST(CabStream, HandlesAreOwnStreamsAndCloseOnlyOnce) {
    TempFolder temp;
    const auto path = temp.Path() / "same.txt";
    WriteFile(path, "shared contents");
    TCabStream registry;
    const int first = registry.OpenFile(path.string(), 0);
    const int second = registry.OpenFile(path.string(), 0);
    ASSERT_NE(first, second);
    EXPECT_EQ(registry.Count(), 2u);

    registry.CloseFile(first);
    EXPECT_EQ(registry.FindStream(first), nullptr);
    char buffer[6] = {};
    ASSERT_NE(registry.FindStream(second), nullptr);
    EXPECT_EQ(registry.FindStream(second)->Read(buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "shared");

    try {
        registry.CloseFile(first);
        FAIL() << "closing twice was accepted";
    } catch (const ECabError& error) {
        EXPECT_STREQ(error.what(), "File Handle not valid");
    }
    registry.CloseAll();
    EXPECT_EQ(registry.Count(), 0u);
}

TEST(CabStream, SeekOriginsGiveNewPosition) {
    TempFolder temp;
    const auto path = temp.Path() / "seek.bin";
    WriteFile(path, "0123456789");
    TCabStream registry;
    const int handle = registry.OpenFile(path.string(), 0);
    TCustomFileStream* stream = registry.FindStream(handle);
    const struct {
        std::int64_t distance;
        int origin;
        std::int64_t position;
        char next;
    } cases[] = {{3, kSeekFromStart, 3, '3'}, {2, kSeekFromCurrent, 6, '6'}, {-2, kSeekFromEnd, 8, '8'},
                 {-8, kSeekFromCurrent, 1, '1'}};
    for (const auto& c : cases) {
        EXPECT_EQ(stream->Seek(c.distance, c.origin), c.position);
        char next = 0;
        EXPECT_EQ(stream->Read(&next, 1), 1);
        EXPECT_EQ(next, c.next);
    }
}

TEST(CabStream, EnsureFileFolderTakesBackslashes) {
    TempFolder temp;
    EnsureFileFolder(temp.Path().string() + "\\one\\two\\file.txt");
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "one" / "two"));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "one" / "two" / "file.txt"));
}

TEST(CabTempDir, OneSeparatorBeforeCab) {
    const struct {
        const char* system;
        const char* expected;
    } cases[] = {{"C:\\users\\me\\Temp\\", "C:\\users\\me\\Temp\\CAB"},
                 {"C:\\users\\me\\Temp", "C:\\users\\me\\Temp\\CAB"},
                 {"/tmp/", "/tmp\\CAB"}};
    for (const auto& c : cases) EXPECT_EQ(CabTempDirIn(c.system), c.expected) << c.system;
}

TEST(CabTempDir, DeletedFolderIsMadeAgainAndTempFilesAreUnique) {
    const std::string folder = GetCabTempDir();
    const auto host = std::filesystem::path(std::string(folder).replace(folder.rfind('\\'), 1, "/"));
    ASSERT_TRUE(std::filesystem::is_directory(host));
    std::filesystem::remove_all(host);
    EXPECT_EQ(GetCabTempDir(), folder);
    EXPECT_TRUE(std::filesystem::is_directory(host));

    const std::string first = MakeCabTempFile(folder);
    const std::string second = MakeCabTempFile(folder);
    EXPECT_NE(first, second);
    for (const auto& name : {first, second}) {
        EXPECT_EQ(name.rfind(folder + "\\CAB", 0), 0u) << name;
        const auto hostName = host / name.substr(folder.size() + 1);
        EXPECT_TRUE(std::filesystem::is_regular_file(hostName));
        EXPECT_EQ(std::filesystem::file_size(hostName), 0u);
        std::filesystem::remove(hostName);
    }
}

// An owner that records what reaches it past its components' hooks.
class RecordingOwner : public QObject {
public:
    std::vector<int> reached;
    bool event(QEvent* event) override {
        if (IsCabNotification(event->type())) reached.push_back(event->type());
        return QObject::event(event);
    }
};

TEST(CabNotifications, EachComponentOnOneOwnerSeesOnlyItsOwn) {
    RecordingOwner owner;
    auto* first = new TCabCompressor(&owner);
    auto* second = new TCabCompressor(&owner);
    first->Loaded();
    second->Loaded();
    std::vector<std::string> placedByFirst, placedBySecond;
    first->OnPlaceFile = [&](const std::string& name) { placedByFirst.push_back(name); };
    second->OnPlaceFile = [&](const std::string& name) { placedBySecond.push_back(name); };
    QObject stranger;

    PostCabNotification(&owner, WM_CAB_PLACEFILE, first, 0, 0, "a.txt");
    PostCabNotification(&owner, WM_CAB_PLACEFILE, second, 0, 0, "b.txt");
    PostCabNotification(&owner, WM_CAB_PLACEFILE, &stranger, 0, 0, "c.txt");
    PostCabNotification(&owner, WM_CAB_PLACEFILE, first, 0, 0, "d.txt");
    QCoreApplication::processEvents();

    EXPECT_EQ(placedByFirst, (std::vector<std::string>{"a.txt", "d.txt"}));
    EXPECT_EQ(placedBySecond, (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(owner.reached, (std::vector<int>{WM_CAB_PLACEFILE}));
}

TEST(CabNotifications, CloseGoesToTheEventsItsNameSelects) {
    TempFolder temp;
    QObject owner;
    auto* compressor = new TCabCompressor(&owner);
    compressor->Loaded();
    const std::string cabinet = temp.Path().string() + "/out.cab";
    compressor->SetCabFileName(cabinet);
    std::vector<std::string> calls;
    compressor->OnCloseFile = [&](const std::string& name, int) { calls.push_back("file " + name); };
    compressor->OnCloseSourceFile = [&](const std::string& name, int) { calls.push_back("source " + name); };
    compressor->OnCloseCab = [&](const std::string& name, int) { calls.push_back("cab " + name); };

    PostCabNotification(&owner, WM_CAB_CLOSEFILE, compressor, 5, 0, cabinet);
    PostCabNotification(&owner, WM_CAB_CLOSEFILE, compressor, 6, 0, "/src/a.txt");
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, (std::vector<std::string>{"file " + cabinet, "cab " + cabinet, "file /src/a.txt",
                                               "source /src/a.txt"}));
}

TEST(CabNotifications, HookNeedsAnOwner) {
    TCabCompressor orphan(nullptr);
    try {
        orphan.Loaded();
        FAIL() << "a component without an owner was hooked";
    } catch (const ECabError& error) {
        EXPECT_STREQ(error.what(), "Invalid class typecast");
    }
}

}  // namespace

int main(int argc, char** argv) { return cabtest::RunComponentTests(argc, argv); }
