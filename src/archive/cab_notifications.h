#pragma once

#include <QEvent>
#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

namespace archive {

// What a worker tells its component's owner, as event types of the owner.
enum CabNotification : int {
    WM_CAB_STATUS = 1025,
    WM_CAB_OPENFILE = 1026,
    WM_CAB_WRITEFILE = 1027,
    WM_CAB_READFILE = 1028,
    WM_CAB_SEEKFILE = 1029,
    WM_CAB_CLOSEFILE = 1030,
    WM_CAB_TEMPFILE = 1031,
    WM_CAB_PLACEFILE = 1032,
    WM_CAB_AFTERCOPY = 1033,
    WM_CAB_ENDPROCESS = 1034,
    WM_CAB_BEGINPROCESS = 1035,
};

struct TPostInfo {
    const QObject* Sender = nullptr;
    std::int32_t Handle = 0;
    std::int32_t Value = 0;
    std::string FileName;
    std::int32_t SeekType = 0;
};

// The event that carries one record to the owner's thread; the record goes
// with the event and is released with it.
class TCabNotificationEvent : public QEvent {
public:
    TCabNotificationEvent(int number, std::unique_ptr<TPostInfo> info);
    TPostInfo* Info() const { return info_.get(); }

private:
    std::unique_ptr<TPostInfo> info_;
};

bool IsCabNotification(int eventType);

// Queues the record for the owner's thread and returns at once.
void PostCabNotification(QObject* owner, int number, std::unique_ptr<TPostInfo> info);

// Shortcut for the records that carry only their sender and a few fields.
void PostCabNotification(QObject* owner, int number, const QObject* sender, std::int32_t handle = 0,
                         std::int32_t value = 0, const std::string& fileName = {}, std::int32_t seekType = 0);

}  // namespace archive
