/*
 * Checks the name of the file used for a write test and the test's verdict on a backup folder. The
 * name depends on the time and locale passed in. The verdict is taken in a small temporary prefix,
 * where a test prepares C:\Archives, names it as backup root and then looks for leftover files.
 */
#include "app/write_test.h"
#include "backup/staging_engine_backup_folder.h"
#include "mailenv/user_profiles.h"
#include "platform/wine_prefix.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;

TEST(WriteTestFileName, IsTheDayCountInTheGeneralFormat)
{
    // tzset makes the C library take up the new zone, in which local time and UTC agree.
    setenv("TZ", "UTC", 1);
    tzset();
    const QLocale c(QLocale::C);
    const QDateTime noon(QDate(2026, 12, 15), QTime(12, 0), QTimeZone::utc());
    // 15 December 2026 is day 46371 counted from 30 December 1899, and noon adds half a day. The
    // separator follows the locale, midnight drops the fraction, and 13:45:31.250 is 49531.25 of
    // 86400 seconds, cut to 15 significant digits in all.
    EXPECT_EQ(app::WriteTestFileName(noon, c), "46371.5.tst");
    EXPECT_EQ(app::WriteTestFileName(noon, QLocale(QLocale::Russian, QLocale::Russia)), "46371,5.tst");
    EXPECT_EQ(app::WriteTestFileName(QDateTime(QDate(2026, 12, 15), QTime(0, 0), QTimeZone::utc()), c), "46371.tst");
    EXPECT_EQ(app::WriteTestFileName(QDateTime(QDate(2026, 12, 15), QTime(13, 45, 31, 250), QTimeZone::utc()), c),
              "46371.5732783565.tst");
}

class BackupFolderWritable : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder.Path() / "drive_c");
        fs::create_directory(folder.Path() / "dosdevices");
        fs::create_directory_symlink("../drive_c", folder.Path() / "dosdevices" / "c:");
        platform::SetCurrentPrefix(folder.Path());
        // Runs after the switch of prefix, so that the refresh works on the new one.
        mailenv::Users().Refresh();
    }

    // Every file below drive_c, so a test can see that nothing was left.
    std::vector<fs::path> Files() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder.Path() / "drive_c"))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        return files;
    }

    testsupport::TemporaryFolder folder;
};

TEST_F(BackupFolderWritable, PassesInAFolderTheUserMayWriteAndLeavesNothing)
{
    fs::create_directory(folder.Path() / "drive_c" / "Archives");
    backup::SetBackupRoot("C:\\Archives");
    EXPECT_TRUE(app::BackupFolderWritable());
    EXPECT_TRUE(Files().empty());
}

TEST_F(BackupFolderWritable, FailsWhereTheFolderCannotBe)
{
    testsupport::WriteFile(folder.Path() / "drive_c" / "Archives", "a file where the folder should be");
    backup::SetBackupRoot("C:\\Archives");
    EXPECT_FALSE(app::BackupFolderWritable());
    // The planted file itself is the one that remains.
    EXPECT_EQ(Files().size(), 1u);
}
