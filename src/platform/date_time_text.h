#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// The platform's date-and-time text: the system's short date and long time
// (with seconds), as Windows writes a date and time for the user.
QString DateTimeText(const QDateTime& moment);

}  // namespace platform
