#include "backup/unfinished_archive.h"

#include <gtest/gtest.h>

#include "support/hand_made_prefix.h"
#include "support/test_files.h"

namespace {

TEST(UnfinishedArchive, IsNamedSoTheCatalogueDoesNotListIt) {
    EXPECT_EQ(backup::UnfinishedArchivePath("C:\\B\\05-03-2007 14-07-09.qvx"), "C:\\B\\05-03-2007 14-07-09.qvx.tmp");
}

TEST(UnfinishedArchive, PublishingGivesItTheArchivesName) {
    testsupport::HandMadePrefix prefix("");
    testsupport::WriteFile(prefix.DriveC() / "B" / "a.qvx.tmp", "cabinet");
    backup::PublishArchive("C:\\B\\a.qvx.tmp", "C:\\B\\a.qvx");
    EXPECT_FALSE(std::filesystem::exists(prefix.DriveC() / "B" / "a.qvx.tmp"));
    EXPECT_EQ(testsupport::ReadFile(prefix.DriveC() / "B" / "a.qvx"), "cabinet");
}

TEST(UnfinishedArchive, AFailedPublishingNamesTheArchiveAndKeepsTheFile) {
    testsupport::HandMadePrefix prefix("");
    testsupport::WriteFile(prefix.DriveC() / "B" / "a.qvx.tmp", "cabinet");
    std::filesystem::create_directories(prefix.DriveC() / "B" / "a.qvx" / "in the way");
    try {
        backup::PublishArchive("C:\\B\\a.qvx.tmp", "C:\\B\\a.qvx");
        FAIL() << "published over a folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("C:\\B\\a.qvx"), std::string::npos) << error.what();
    }
    EXPECT_EQ(testsupport::ReadFile(prefix.DriveC() / "B" / "a.qvx.tmp"), "cabinet");
}

}  // namespace
