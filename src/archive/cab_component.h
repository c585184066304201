#pragma once

#include <QObject>

#include "archive/cab_notifications.h"

namespace archive {

// Common ground of the compressor and the decompressor: the hook on the owner
// that turns notifications posted by a worker into the component's events on
// the owner's thread. Each component hooks its owner and takes only the
// records it sent itself; every other event goes on down the owner's chain.
class TCompressorBase : public QObject {
    Q_OBJECT
public:
    explicit TCompressorBase(QObject* owner);

    // The owner the notifications go to; null until the hook is installed.
    QObject* OwnerWindow() const { return ownerWindow_; }

protected:
    // Installs the hook once. Throws ECabError "Invalid class typecast" when
    // there is no owner to hook.
    void InstallOwnerHook();
    virtual void HandleNotification(int number, const TPostInfo& info) = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* ownerWindow_ = nullptr;
};

}  // namespace archive
