#pragma once

#include <QDateTime>
#include <QLocale>

#include <string>

namespace app {

// The write test's file name: the moment as a day count (days since 30
// December 1899, the time of day as the fraction) in the general number
// format, up to 15 significant digits with the locale's decimal separator,
// then ".tst".
std::string WriteTestFileName(const QDateTime& moment, const QLocale& locale = QLocale());

// Proves that the user may create files in the backup folder: creates the
// test file there and deletes it at once. False when it cannot be created. A
// file already there under that name is never touched.
bool BackupFolderWritable();

}  // namespace app
