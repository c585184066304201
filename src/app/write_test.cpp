/*
 * Tests whether the backup folder can be written by creating and removing an empty file named
 * after the current moment.
 */
#include "app/write_test.h"

#include "backup/staging_engine_backup_folder.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

namespace app {

std::string WriteTestFileName(const QDateTime& moment, const QLocale& locale)
{
    const QDate dayZero(1899, 12, 30);
    const QDateTime local = moment.toLocalTime();
    // Noon on 1 January 1900 is 2 days after day zero plus 43200000 / 86400000, so 2.5: the name
    // is "2.5.tst", or "2,5.tst" with a decimal comma.
    const double days = static_cast<double>(dayZero.daysTo(local.date())) +
                        static_cast<double>(local.time().msecsSinceStartOfDay()) / 86400000.0;
    QLocale format = locale;
    // Otherwise a locale could write 46000.5 as "46,000.5".
    format.setNumberOptions(QLocale::OmitGroupSeparator);
    return (format.toString(days, 'g', 15) + QStringLiteral(".tst")).toStdString();
}

bool BackupFolderWritable()
{
    const std::string testFile =
        platform::JoinPath(backup::GetBackupFolder(), WriteTestFileName(QDateTime::currentDateTime()));
    const std::filesystem::path hostPath = platform::ToHostPath(testFile);
    if (hostPath.empty())
        return false;
    // O_EXCL makes an existing name fail instead of opening it, so the removal below deletes only
    // what was created here.
    const int descriptor = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    std::error_code error;
    std::filesystem::remove(hostPath, error);
    return true;
}

}  // namespace app
