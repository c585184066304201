#pragma once

#include <string>

#include <QDateTime>

namespace catalog {

// The write test's file name for a moment: the local date and time as a day
// count from 30 December 1899, in the locale's general number format (up to
// 15 significant digits, its decimal separator, no digit grouping), and ".tst".
std::string WriteTestFileName(const QDateTime& localNow);

// Proves that files can be made in the backup folder: a file named by the
// clock is created there and deleted at once. An existing file of that name
// is never touched, and fails the test.
bool BackupFolderWriteTest();

}  // namespace catalog
