#include "archive/cab_component.h"

#include "archive/cab_error.h"

namespace archive {

TCompressorBase::TCompressorBase(QObject* owner) : QObject(owner) {}

void TCompressorBase::InstallOwnerHook() {
    if (ownerWindow_) return;
    QObject* owner = parent();
    if (!owner) throw ECabError("Invalid class typecast");
    owner->installEventFilter(this);
    ownerWindow_ = owner;
}

bool TCompressorBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ownerWindow_ && IsCabNotification(event->type())) {
        auto* notification = dynamic_cast<TCabNotificationEvent*>(event);
        const TPostInfo* info = notification ? notification->Info() : nullptr;
        if (info && info->Sender == this) {
            HandleNotification(event->type(), *info);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace archive
