/*
 * Sends one Notify call over the session bus and waits for the reply, so the calling thread can be
 * held up for as long as the time limit below.
 */
#include "platform/desktop_notification.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace platform {

namespace {

constexpr int kAnswerMilliseconds = 5000;
constexpr unsigned char kNormalUrgency = 1;
constexpr unsigned char kCriticalUrgency = 2;

}  // namespace

bool NotifyDesktop(const std::string& summary, const std::string& body, bool critical) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    // The service expects the urgency as a single byte, hence the explicit uchar.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(critical ? kCriticalUrgency : kNormalUrgency));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("example.quorvex.backup"));
    // Order and types must match Notify's signature: 0 replaces no earlier notification, the empty
    // list offers no actions, and -1 leaves the display time to the service.
    call << QStringLiteral("Quorvex Backup") << uint(0) << QStringLiteral("example.quorvex.backup")
         << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList() << hints << int(-1);
    const QDBusMessage answer = bus.call(call, QDBus::Block, kAnswerMilliseconds);
    // An error or a timeout comes back as another message type and gives false.
    return answer.type() == QDBusMessage::ReplyMessage;
}

}  // namespace platform
