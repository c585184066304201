#include "platform/date_time_text.h"

#include <QLocale>

namespace platform {

QString DateTimeText(const QDateTime& moment) {
    const QLocale locale;
    // Qt's long time names the time zone, which a Windows long time does not.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    return locale.toString(moment.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(moment.time(), timeFormat.trimmed());
}

}  // namespace platform
