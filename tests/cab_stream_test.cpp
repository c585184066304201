/*
 * Checks the stream registry that maps integer handles to open files, the private temporary
 * folder, and the notifications posted to a component's owner. The stream tests open through
 * TCabStream, work on the stream that FindStream returns, then close or commit by handle and look
 * at the disk. The temporary folder test passes a descriptor from TCabTempFolder into the
 * registry. The notification tests call Loaded to hook the owner, post events, and run
 * processEvents before checking which handlers were called.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QCoreApplication>
#include <optional>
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
    // The expected mode follows the access and sharing bits for files that are opened, but is
    // 0xFFFF whenever the create flag is given, even if the file was already there.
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
        if (c.exists)
            WriteFile(path, "0123456789");
        TCabStream registry;
        // A starting value that no case expects, so an OpenFile that leaves the mode alone is
        // noticed.
        std::uint16_t mode = 0x1234;
        const int handle = registry.OpenFile(path.string(), c.flags, &mode);
        EXPECT_EQ(mode, c.mode);
        TCustomFileStream* stream = registry.FindStream(handle);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->FileName(), path.string());
        char buffer[4] = {};
        const bool created = (c.flags & kOpenCreate) != 0;
        // A created file is empty, so a working read returns 0 there and 4 elsewhere. On a
        // write-only stream the read must not give that count, and must leave the position at the
        // start for the write below.
        EXPECT_EQ(stream->Read(buffer, 4) == (created ? 0 : 4), c.canRead);
        EXPECT_EQ(stream->Write("AB", 2) == 2, c.canWrite);
        registry.CloseFile(handle);
        // Opening for writing without create keeps the old contents: "AB" replaces only the first
        // two of ten bytes, giving "AB23456789". Create drops the old bytes, leaving just "AB".
        const std::string expected = created ? "AB" : c.canWrite ? "AB23456789" : "0123456789";
        EXPECT_EQ(ReadFile(path), expected);
    }
}

TEST(CabStream, MissingFileWithoutCreateIsTheStreamsOwnFailure) {
    TempFolder temp;
    TCabStream registry;
    // Neither reading nor writing may make the file without the create flag, and a failed open
    // must leave no entry in the registry.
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
    // A closed handle looks up as null, while the other handle on the same file keeps working.
    EXPECT_EQ(registry.FindStream(first), nullptr);
    char buffer[6] = {};
    ASSERT_NE(registry.FindStream(second), nullptr);
    EXPECT_EQ(registry.FindStream(second)->Read(buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "shared");

    try {
        registry.CloseFile(first);
        // FAIL leaves the test at once, so reaching this line means CloseFile did not throw.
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
    // The cases run in order on one stream, and each one-byte read moves the position on by one.
    // After 3 the position is 4, so 2 from current gives 6; 2 back from the end of ten bytes gives
    // 8, and the read leaves 9, so 8 back gives 1.
    const struct {
        std::int64_t distance;
        int origin;
        std::int64_t position;
        char next;
    } cases[] = {{3, kSeekFromStart, 3, '3'},
                 {2, kSeekFromCurrent, 6, '6'},
                 {-2, kSeekFromEnd, 8, '8'},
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
    // On a POSIX host a backslash is an ordinary character in a name, so it has to be translated
    // for nested folders to appear. Only the folders are made; the last part is taken as the file
    // name and left alone.
    EnsureFileFolder(temp.Path().string() + "\\one\\two\\file.txt");
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "one" / "two"));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "one" / "two" / "file.txt"));
}

TEST(CabStream, OnlyRegularFilesAreOpened) {
    TempFolder temp;
    const auto fifo = temp.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(temp.Path() / "folder");
    TCabStream registry;
    // A FIFO would block the open until someone writes to it.
    for (const auto& name : {fifo, temp.Path() / "folder"}) {
        // The create flag is included because a name that already exists as something other than a
        // regular file must be refused then too, not emptied or replaced.
        for (int flags : {0, kOpenWriteOnly, kOpenCreate | kOpenReadWrite}) {
            SCOPED_TRACE(name.string() + " with flags " + std::to_string(flags));
            try {
                registry.OpenFile(name.string(), flags);
                // ADD_FAILURE lets the loop go on, so the remaining names and flags are still
                // tried.
                ADD_FAILURE() << "opened";
            } catch (const EFileStreamError& error) {
                EXPECT_NE(std::string(error.what()).find(name.string()), std::string::npos) << error.what();
            }
        }
    }
    EXPECT_EQ(registry.Count(), 0u);
}

// Names in a folder listing beside the target that are not the target.
std::vector<std::string> Leftovers(const std::filesystem::path& folder, const std::string& target) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != target)
            names.push_back(entry.path().filename().string());
    return names;
}

TEST(CabStream, ReplacementTakesTheTargetsPlaceOnlyWhenCommitted) {
    TempFolder temp;
    const auto target = temp.Path() / "store.dbx";
    const auto outside = temp.Path() / "outside.txt";
    WriteFile(outside, "outside");
    for (bool commit : {false, true}) {
        for (bool targetIsLink : {false, true}) {
            SCOPED_TRACE(std::string(commit ? "committed" : "closed") + (targetIsLink ? ", target a link" : ""));
            // Clears what the previous round left. For a link this removes the link itself, not
            // outside.txt.
            std::filesystem::remove(target);
            if (targetIsLink)
                std::filesystem::create_symlink(outside, target);
            else
                WriteFile(target, "good copy");
            TCabStream registry;
            // The stream reports the name from the first argument, although the data goes to a
            // separate file beside the target until it is committed.
            const int handle = registry.OpenReplacement(target.string(), target);
            ASSERT_EQ(registry.FindStream(handle)->FileName(), target.string());
            EXPECT_EQ(registry.FindStream(handle)->Write("new contents", 12), 12);
            // Until the commit, readers of the target still see the old contents, directly or
            // through the link.
            EXPECT_EQ(ReadFile(target), targetIsLink ? "outside" : "good copy");
            const auto made = Leftovers(temp.Path(), "store.dbx");
            ASSERT_EQ(made.size(), 2u);  // outside.txt and the replacement
            struct stat status {};
            // Directory iteration has no fixed order, so the replacement is whichever of the two
            // names is not outside.txt.
            ASSERT_EQ(::stat((temp.Path() / (made[0] == "outside.txt" ? made[1] : made[0])).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 0777, 0600u);

            if (commit)
                registry.CommitFile(handle);
            else
                registry.CloseFile(handle);
            EXPECT_EQ(registry.Count(), 0u);
            // Commit moves the replacement onto the target and a plain close discards it, so
            // neither leaves an extra file behind.
            EXPECT_EQ(Leftovers(temp.Path(), "store.dbx"), std::vector<std::string>{"outside.txt"});
            EXPECT_EQ(ReadFile(outside), "outside");
            if (commit) {
                // Committing over a link replaces the link, not the file it points to; writing
                // through it would have changed outside.txt.
                EXPECT_FALSE(std::filesystem::is_symlink(target));
                EXPECT_EQ(ReadFile(target), "new contents");
            } else {
                EXPECT_EQ(std::filesystem::is_symlink(target), targetIsLink);
                EXPECT_EQ(ReadFile(target), targetIsLink ? "outside" : "good copy");
            }
        }
    }
}

TEST(CabTempFolder, PrivateFolderWhoseFilesAreNeverReopenedByName) {
    // TMPDIR must be set, since a path cannot be built from the null pointer getenv returns
    // otherwise.
    const std::filesystem::path shared = std::getenv("TMPDIR");
    std::string folderPath;
    {
        // The inner scope ends the folder's life before the last check. The second file made below
        // is never removed by hand, so the destructor has to clear a folder that is not empty.
        TCabTempFolder folder;
        folderPath = folder.Path();
        const std::filesystem::path host = folderPath;
        EXPECT_EQ(host.parent_path(), shared);
        EXPECT_EQ(host.filename().string().rfind("CAB", 0), 0u) << folderPath;
        struct stat status {};
        // lstat does not follow links, so a link to a folder would not pass as the folder itself.
        ASSERT_EQ(::lstat(host.c_str(), &status), 0);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_EQ(folder.FilePrefix(), folderPath + "/CAB");

        const std::string name = folder.MakeFile();
        EXPECT_EQ(name.rfind(folder.FilePrefix(), 0), 0u) << name;
        ASSERT_EQ(::lstat(name.c_str(), &status), 0);
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        EXPECT_NE(folder.MakeFile(), name);

        // Were the name made to point elsewhere, the data still goes to the
        // file that was made.
        TempFolder temp;
        const auto victim = temp.Path() / "victim";
        WriteFile(victim, "precious");
        // Renaming keeps the same file under another name, so its open descriptor still reaches it
        // while the old name now leads to the victim.
        std::filesystem::rename(name, temp.Path() / "made");
        std::filesystem::create_symlink(victim, name);
        const std::optional<int> descriptor = folder.TakeDescriptor(name);
        ASSERT_TRUE(descriptor.has_value());
        TCabStream registry;
        std::uint16_t mode = 0;
        // Adopting reports the same mode as creating a file. Closing the handle is the only close
        // here; the test never closes the descriptor itself.
        const int handle = registry.AdoptFile(name, *descriptor, &mode);
        EXPECT_EQ(mode, 0xFFFF);
        EXPECT_EQ(registry.FindStream(handle)->Write("spill", 5), 5);
        registry.CloseFile(handle);
        EXPECT_EQ(ReadFile(victim), "precious");
        EXPECT_EQ(ReadFile(temp.Path() / "made"), "spill");

        // A descriptor is handed out once per name: a second request throws, while a name the
        // folder did not make gives an empty result.
        EXPECT_THROW(folder.TakeDescriptor(name), EFileStreamError);
        EXPECT_FALSE(folder.TakeDescriptor(shared.string() + "/CAB1.tmp").has_value());
        EXPECT_FALSE(folder.Remove(temp.Path().string() + "/made"));
        // Removing the name deletes the link that now stands there and leaves the victim. A path
        // the folder did not make is refused with false.
        EXPECT_TRUE(folder.Remove(name));
        EXPECT_TRUE(std::filesystem::exists(victim));
    }
    EXPECT_FALSE(std::filesystem::exists(folderPath));
}

// An owner that records what reaches it past its components' hooks.
class RecordingOwner : public QObject {
public:
    std::vector<int> reached;
    bool event(QEvent* event) override {
        // An event that a hook consumes does not get this far, so the list holds only
        // notifications that no component claimed.
        if (IsCabNotification(event->type()))
            reached.push_back(event->type());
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

    // Posting only queues the events; the handlers run inside processEvents, while the vectors
    // they capture by reference are still alive.
    PostCabNotification(&owner, WM_CAB_PLACEFILE, first, 0, 0, "a.txt");
    PostCabNotification(&owner, WM_CAB_PLACEFILE, second, 0, 0, "b.txt");
    PostCabNotification(&owner, WM_CAB_PLACEFILE, &stranger, 0, 0, "c.txt");
    PostCabNotification(&owner, WM_CAB_PLACEFILE, first, 0, 0, "d.txt");
    QCoreApplication::processEvents();

    EXPECT_EQ(placedByFirst, (std::vector<std::string>{"a.txt", "d.txt"}));
    EXPECT_EQ(placedBySecond, (std::vector<std::string>{"b.txt"}));
    // The single entry is the one sent for the stranger: both hooks let it pass because its sender
    // is neither component.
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

    // The general close event comes first in both cases. Then the name decides: one equal to the
    // cabinet's file name calls OnCloseCab, another calls OnCloseSourceFile.
    PostCabNotification(&owner, WM_CAB_CLOSEFILE, compressor, 5, 0, cabinet);
    PostCabNotification(&owner, WM_CAB_CLOSEFILE, compressor, 6, 0, "/src/a.txt");
    QCoreApplication::processEvents();
    EXPECT_EQ(calls,
              (std::vector<std::string>{"file " + cabinet, "cab " + cabinet, "file /src/a.txt", "source /src/a.txt"}));
}

TEST(CabNotifications, HookNeedsAnOwner) {
    TCabCompressor orphan(nullptr);
    try {
        // Loaded puts the hook on the owner, so with a null owner it must throw instead of leaving
        // a component that hears nothing.
        orphan.Loaded();
        FAIL() << "a component without an owner was hooked";
    } catch (const ECabError& error) {
        EXPECT_STREQ(error.what(), "Invalid class typecast");
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Queued notifications are delivered only with a Qt application object in place, and the
    // temporary folder test reads TMPDIR, so both must be there before the tests start.
    return cabtest::RunComponentTests(argc, argv);
}
