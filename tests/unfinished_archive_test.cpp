/*
 * Checks the two steps by which an archive gets its name: a reservation creates a .tmp file for
 * the first free second, and publishing moves the finished file to its archive name. Between the
 * steps the .tmp file holds that second against other runs. Publishing still looks again, since
 * another file may have taken the name meanwhile, so the path it returns can differ from the one
 * asked for. Calls use Windows paths, while the results are checked through host paths in a
 * hand-made prefix.
 */
#include "backup/unfinished_archive.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <vector>

#include "support/hand_made_prefix.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// A set, because directory_iterator gives entries in no fixed order and the tests compare whole
// listings.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(UnfinishedArchive, IsNamedSoTheCatalogueDoesNotListIt) {
    // The suffix goes after .qvx instead of replacing it, so the name no longer ends in an
    // archive's extension.
    EXPECT_EQ(backup::UnfinishedArchivePath("C:\\B\\05-03-2007 14-07-09.qvx"), "C:\\B\\05-03-2007 14-07-09.qvx.tmp");
}

TEST(UnfinishedArchive, AReservationTakesTheFirstSecondNoFileHolds) {
    // A second is taken if a plain, encrypted or unfinished file holds it, whichever kind is being
    // reserved. Files at 08 and 10 leave 09 free, while in the last case 09, 10 and 11 are each
    // held by a different kind, which gives 12.
    const struct {
        const char* name;
        std::vector<std::string> existing;  // files, or folders when ending in '/'
        const char* reserved;
    } cases[] = {
        {"free", {"05-03-2007 14-07-08.qvx", "05-03-2007 14-07-10.pak"}, "05-03-2007 14-07-09.qvx"},
        {"plain archive", {"05-03-2007 14-07-09.qvx"}, "05-03-2007 14-07-10.qvx"},
        {"encrypted archive", {"05-03-2007 14-07-09.pak"}, "05-03-2007 14-07-10.qvx"},
        {"unfinished plain", {"05-03-2007 14-07-09.qvx.tmp"}, "05-03-2007 14-07-10.qvx"},
        {"unfinished encryption", {"05-03-2007 14-07-09.pak.0011223344556677.tmp"}, "05-03-2007 14-07-10.qvx"},
        {"a folder in the way", {"05-03-2007 14-07-09.qvx.tmp/"}, "05-03-2007 14-07-10.qvx"},
        {"a run of taken seconds",
         {"05-03-2007 14-07-09.qvx", "05-03-2007 14-07-10.pak", "05-03-2007 14-07-11.qvx.tmp"},
         "05-03-2007 14-07-12.qvx"},
    };
    for (const auto& c : cases) {
        testsupport::HandMadePrefix prefix("");
        const fs::path folder = prefix.DriveC() / "B";
        fs::create_directories(folder);
        for (const std::string& name : c.existing) {
            if (name.ends_with('/'))
                fs::create_directory(folder / name.substr(0, name.size() - 1));
            else
                testsupport::WriteFile(folder / name, "theirs");
        }
        // Taken before the reservation, so that whatever it adds or removes shows as a difference.
        const std::set<std::string> before = Names(folder);

        EXPECT_EQ(backup::ReserveArchiveName("C:\\B", "05-03-2007 14-07-09.qvx"), std::string("C:\\B\\") + c.reserved)
            << c.name;
        // Exactly one new entry is allowed, the .tmp file; the .qvx name itself must not appear
        // yet.
        std::set<std::string> expected = before;
        expected.insert(std::string(c.reserved) + ".tmp");
        EXPECT_EQ(Names(folder), expected) << c.name;
        for (const std::string& name : before) {
            // The listing has no trailing '/', so the folder case is told apart here and not read
            // as a file.
            if (fs::is_regular_file(folder / name)) {
                EXPECT_EQ(testsupport::ReadFile(folder / name), "theirs") << c.name << ": " << name;
            }
        }
    }
}

TEST(UnfinishedArchive, TwoRunsOfOneSecondReserveTwoNamesAndOnlyThisAccountReadsThem) {
    testsupport::HandMadePrefix prefix("");
    fs::create_directories(prefix.DriveC() / "B");
    const std::string first = backup::ReserveArchiveName("C:\\B", "05-03-2007 14-07-59.qvx");
    // The first call's .tmp file is still there, so the same request moves on one second, and
    // 14-07-59 carries into the minute as 14-08-00.
    const std::string second = backup::ReserveArchiveName("C:\\B", "05-03-2007 14-07-59.qvx");
    EXPECT_EQ(first, "C:\\B\\05-03-2007 14-07-59.qvx");
    EXPECT_EQ(second, "C:\\B\\05-03-2007 14-08-00.qvx");
    struct stat status {};
    ASSERT_EQ(::stat((prefix.DriveC() / "B" / "05-03-2007 14-07-59.qvx.tmp").c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(UnfinishedArchive, AReservationInAFolderThatIsNotThereNamesTheFile) {
    testsupport::HandMadePrefix prefix("");
    try {
        backup::ReserveArchiveName("C:\\missing", "05-03-2007 14-07-09.qvx");
        // Reached only if nothing was thrown; without it a silent success would pass the test.
        FAIL() << "reserved in a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("C:\\missing\\05-03-2007 14-07-09.qvx.tmp"), std::string::npos)
            << error.what();
    }
}

TEST(UnfinishedArchive, PublishingGivesItTheArchivesName) {
    testsupport::HandMadePrefix prefix("");
    testsupport::WriteFile(prefix.DriveC() / "B" / "a.qvx.tmp", "cabinet");
    EXPECT_EQ(backup::PublishArchive("C:\\B\\a.qvx.tmp", "C:\\B\\a.qvx"), "C:\\B\\a.qvx");
    EXPECT_FALSE(std::filesystem::exists(prefix.DriveC() / "B" / "a.qvx.tmp"));
    EXPECT_EQ(testsupport::ReadFile(prefix.DriveC() / "B" / "a.qvx"), "cabinet");
}

TEST(UnfinishedArchive, PublishingNeverReplacesAFileButTakesTheNextFreeSecond) {
    // The extension stays while the second moves, so a .pak is published as a .pak. In the last
    // case 09 is held by a .qvx, 10 by a .pak and 11 by another run's .tmp, so 12 is the first
    // free one.
    const struct {
        const char* unfinished;
        const char* archive;
        std::vector<std::string> taken;  // appeared while the archive was written
        const char* published;
    } cases[] = {
        {"05-03-2007 14-07-09.qvx.tmp",
         "05-03-2007 14-07-09.qvx",
         {"05-03-2007 14-07-09.qvx"},
         "05-03-2007 14-07-10.qvx"},
        {"05-03-2007 14-07-09.pak.tmp",
         "05-03-2007 14-07-09.pak",
         {"05-03-2007 14-07-09.pak"},
         "05-03-2007 14-07-10.pak"},
        {"05-03-2007 14-07-09.qvx.tmp",
         "05-03-2007 14-07-09.qvx",
         {"05-03-2007 14-07-09.qvx", "05-03-2007 14-07-10.pak", "05-03-2007 14-07-11.qvx.tmp"},
         "05-03-2007 14-07-12.qvx"},
    };
    for (const auto& c : cases) {
        testsupport::HandMadePrefix prefix("");
        const fs::path folder = prefix.DriveC() / "B";
        testsupport::WriteFile(folder / c.unfinished, "ours");
        for (const std::string& name : c.taken)
            testsupport::WriteFile(folder / name, "theirs");

        EXPECT_EQ(backup::PublishArchive(std::string("C:\\B\\") + c.unfinished, std::string("C:\\B\\") + c.archive),
                  std::string("C:\\B\\") + c.published)
            << c.published;
        // The contents tell the files apart: "ours" must arrive under the new name, and each
        // "theirs" must survive unchanged.
        EXPECT_EQ(testsupport::ReadFile(folder / c.published), "ours") << c.published;
        EXPECT_FALSE(fs::exists(folder / c.unfinished)) << c.published;
        for (const std::string& name : c.taken)
            EXPECT_EQ(testsupport::ReadFile(folder / name), "theirs") << c.published << ": " << name;
    }
}

TEST(UnfinishedArchive, AFailedPublishingNamesTheArchiveAndKeepsTheFile) {
    testsupport::HandMadePrefix prefix("");
    testsupport::WriteFile(prefix.DriveC() / "B" / "a.qvx.tmp", "cabinet");
    try {
        backup::PublishArchive("C:\\B\\a.qvx.tmp", "C:\\B\\gone\\a.qvx");
        FAIL() << "published into a folder that is not there";
    } catch (const std::runtime_error& error) {
        // Only the target path contains "gone", so the message must name the archive and not just
        // the .tmp file.
        EXPECT_NE(std::string(error.what()).find("C:\\B\\gone\\a.qvx"), std::string::npos) << error.what();
    }
    // The finished data must outlive the failure, since the .tmp file is its only copy here.
    EXPECT_EQ(testsupport::ReadFile(prefix.DriveC() / "B" / "a.qvx.tmp"), "cabinet");
}

}  // namespace
