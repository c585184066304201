/*
 * Checks the name given to the write test's file, the write test itself, and where backups go when
 * the registry cannot be read. The folder tests first build a hand-made prefix and set the backup
 * root, then call the catalog and look through the prefix's drive C for what it left on the host.
 * The naming test needs no prefix, as it works on the returned name alone.
 */
#include "catalog/backup_folder_check.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>

#include "catalog/backup_folder.h"
#include "platform/registry/registry.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"

namespace {

TEST(BackupFolderCheck, TestFileIsNamedByTheDayCount) {
    // The name is written with the system locale's decimal separator, so it is turned into a point
    // before comparing and the expectations hold under a locale with a comma too.
    const QString separator = QLocale::system().decimalPoint();
    const auto name = [&](int year, int month, int day, int hour, int minute, int second, int millisecond) {
        return QString::fromStdString(catalog::WriteTestFileName(
                                          QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond))))
            .replace(separator, ".")
            .toStdString();
    };
    // Days count from 30 December 1899 and the time of day is the fraction, so noon adds 0.5. For
    // the last name, 7:03:04.005 is 25384.005 of 86400 seconds, and five digits before the
    // separator leave ten after it: .2937963542.
    EXPECT_EQ(name(1899, 12, 30, 0, 0, 0, 0), "0.tst");
    EXPECT_EQ(name(2007, 3, 5, 12, 0, 0, 0), "39146.5.tst");
    // Fifteen significant digits at most, and no digit grouping.
    EXPECT_EQ(name(2026, 12, 15, 7, 3, 4, 5), "46371.2937963542.tst");
}

// Without My Documents the backup folder is C:\Quorvex Backups.
TEST(BackupFolderCheck, PassesInAFolderThatTakesFilesAndLeavesNothingThere) {
    testsupport::HandMadePrefix prefix("");
    catalog::SetBackupRoot("");
    EXPECT_TRUE(catalog::BackupFolderWriteTest());
    EXPECT_TRUE(std::filesystem::is_empty(prefix.DriveC() / "Quorvex Backups"));
}

TEST(BackupFolderCheck, FailsWhereTheBackupFolderCannotBeMade) {
    testsupport::HandMadePrefix prefix("");
    // A plain file holds the folder's name, so no directory can be made there.
    testsupport::WriteFile(prefix.DriveC() / "Quorvex Backups", "a file where the folder should be");
    catalog::SetBackupRoot("");
    EXPECT_FALSE(catalog::BackupFolderWriteTest());
}

TEST(BackupFolderCheck, AnUnreadableRegistrySaysWhyAndTheBackupFolderFallsBack) {
    struct Case {
        const char* name;
        std::string userSections;
        const char* why;
    };
    const Case cases[] = {
        {"My Documents is no text",
         "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 0\n"
         "\"Personal\"=dword:00000001\n",
         "Invalid data type for 'Personal'"},
        {"user.reg is damaged", "[Software\\\\Fo", "Damaged registry file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::HandMadePrefix prefix(c.userSections);
        catalog::SetBackupRoot("");
        try {
            catalog::WorkOutBackupFolder();
            ADD_FAILURE() << "no error";
        } catch (const ERegistryError& error) {
            EXPECT_NE(std::string(error.what()).find(c.why), std::string::npos) << error.what();
        }
        // The error does not leave the catalog without a folder: it then answers C:\Backups, and
        // that directory exists on the drive.
        EXPECT_EQ(catalog::GetBackupFolder(), "C:\\Backups");
        EXPECT_TRUE(std::filesystem::is_directory(prefix.DriveC() / "Backups"));
    }
}

}  // namespace
