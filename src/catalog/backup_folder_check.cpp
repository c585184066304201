/*
 * Tests the backup folder by creating an empty file named after the current moment and removing it
 * again.
 */
#include "catalog/backup_folder_check.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLocale>

#include "catalog/backup_folder.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace catalog {

std::string WriteTestFileName(const QDateTime& localNow) {
    constexpr double kMillisecondsPerDay = 86400000.0;
    // Whole days plus the elapsed fraction of the day: noon on 1 January 1900 is 2 + 0.5, giving
    // "2.5.tst" where the decimal separator is a point.
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(localNow.date())) +
                        localNow.time().msecsSinceStartOfDay() / kMillisecondsPerDay;
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(days, 'g', 15).toStdString() + ".tst";
}

bool BackupFolderWriteTest() {
    const std::filesystem::path file =
        platform::ToHostPath(platform::JoinPath(GetBackupFolder(), WriteTestFileName(QDateTime::currentDateTime())));
    if (file.empty())
        return false;
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    // Deleting is part of the test: a folder that takes new files but refuses their removal fails.
    return ::unlink(file.c_str()) == 0;
}

}  // namespace catalog
