/*
 * Carries worker notifications to an owner object through the Qt event queue. The longer
 * PostCabNotification fills a record and passes it to the shorter one, which wraps it in an event,
 * or drops it when there is no owner.
 */
#include "archive/cab_notifications.h"

#include <QCoreApplication>

namespace archive {

TCabNotificationEvent::TCabNotificationEvent(int number, std::unique_ptr<TPostInfo> info)
    : QEvent(static_cast<QEvent::Type>(number)), info_(std::move(info)) {}

bool IsCabNotification(int eventType) {
    // Relies on the enum running without gaps from its first value to its last.
    return eventType >= WM_CAB_STATUS && eventType <= WM_CAB_BEGINPROCESS;
}

void PostCabNotification(QObject* owner, int number, std::unique_ptr<TPostInfo> info) {
    if (!owner)
        return;
    // The queue owns the event from here and deletes it after delivery, so it must be on the heap.
    QCoreApplication::postEvent(owner, new TCabNotificationEvent(number, std::move(info)));
}

void PostCabNotification(QObject* owner, int number, const QObject* sender, std::int32_t handle, std::int32_t value,
                         const std::string& fileName, std::int32_t seekType) {
    auto info = std::make_unique<TPostInfo>();
    info->Sender = sender;
    info->Handle = handle;
    info->Value = value;
    info->FileName = fileName;
    info->SeekType = seekType;
    PostCabNotification(owner, number, std::move(info));
}

}  // namespace archive
