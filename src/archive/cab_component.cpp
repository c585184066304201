/*
 * Holds the run state and the event relay shared by the cabinet components. StartWorker raises the
 * busy flag and launches the thread; the worker counts bytes and posts notifications to the hooked
 * owner, where the event filter turns them into callbacks; FinishRun lowers the flag and posts the
 * end. The counters and flags are atomic because the worker and the owner's thread both use them.
 * Post addresses ownerWindow_, which is null until InstallOwnerHook has run.
 */
#include "archive/cab_component.h"

#include <QScopeGuard>

#include "archive/cab_error.h"

namespace archive {

TCompressorBase::TCompressorBase(QObject* owner) : QObject(owner) {}

void TCompressorBase::InstallOwnerHook() {
    if (ownerWindow_)
        return;
    QObject* owner = parent();
    if (!owner)
        throw ECabError(cab_text::kInvalidClassTypecast);
    owner->installEventFilter(this);
    ownerWindow_ = owner;
}

// Does nothing when idle. The flag may drop only after WaitFor, because the worker reads it up to
// its end to tell an abort from a normal finish.
void TCompressorBase::Abort() {
    if (!busy_ || !worker_)
        return;
    aborting_ = true;
    worker_->WaitFor();
    worker_.reset();
    aborting_ = false;
    busy_ = false;
}

void TCompressorBase::Post(int number, std::int32_t handle, std::int32_t value, const std::string& fileName,
                           std::int32_t seekType) {
    PostCabNotification(ownerWindow_, number, this, handle, value, fileName, seekType);
}

// Busy is set before the thread starts, since the worker drops it at its end,
// which may come before Start returns.
void TCompressorBase::StartWorker(std::unique_ptr<TCabThread> worker) {
    worker_ = std::move(worker);
    busy_ = true;
    // If Start throws, this takes back both steps above, so Busy does not stay raised without a
    // thread to lower it.
    auto stayIdle = qScopeGuard([this] {
        busy_ = false;
        worker_.reset();
    });
    worker_->Start();
    stayIdle.dismiss();
}

// The end is posted whether or not an end event is assigned, for Ended.
void TCompressorBase::FinishRun() {
    busy_ = false;
    Post(WM_CAB_ENDPROCESS);
}

bool TCompressorBase::CountProcessed(std::uint64_t count) {
    const std::uint64_t processed = processedBytes_ += count;
    const std::uint64_t total = totalBytes_;
    // The whole percent since the last report must reach 2: with a total of 1000000, 15000 new
    // bytes give 1 and no report, 20000 give 2 and a report. A total of 0 is tested first, as it
    // would divide by zero.
    if (total == 0 || (processed - lastReported_) * 100 / total <= 1)
        return false;
    lastReported_ = processed;
    return true;
}

bool TCompressorBase::HandleCommonNotification(int number, const TPostInfo& info) {
    switch (number) {
    case WM_CAB_STATUS:
        // The counters are read when the event is delivered, so they may already be ahead of the
        // moment it was posted.
        if (OnStatusChange)
            OnStatusChange(processedBytes_, totalBytes_);
        return true;
    case WM_CAB_OPENFILE:
        if (OnOpenFile)
            OnOpenFile(info.FileName, info.Handle, static_cast<std::uint16_t>(info.Value));
        return true;
    case WM_CAB_WRITEFILE:
        if (OnWriteFile)
            OnWriteFile(info.FileName, info.Handle, info.Value);
        return true;
    case WM_CAB_READFILE:
        if (OnReadFile)
            OnReadFile(info.FileName, info.Handle, info.Value);
        return true;
    case WM_CAB_SEEKFILE:
        if (OnSeekFile)
            OnSeekFile(info.FileName, info.Handle, info.Value, info.SeekType);
        return true;
    default: return false;
    }
}

bool TCompressorBase::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ownerWindow_ && IsCabNotification(event->type())) {
        auto* notification = dynamic_cast<TCabNotificationEvent*>(event);
        const TPostInfo* info = notification ? notification->Info() : nullptr;
        if (info && info->Sender == this) {
            HandleNotification(event->type(), *info);
            if (event->type() == static_cast<QEvent::Type>(WM_CAB_ENDPROCESS))
                emit Ended();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace archive
