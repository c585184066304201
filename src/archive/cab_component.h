#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/cab_events.h"
#include "archive/cab_notifications.h"
#include "archive/cab_thread.h"

namespace archive {

// Common ground of the compressor and the decompressor: the hook on the owner
// that turns notifications posted by a worker into the component's events on
// the owner's thread, the worker and its run state, and the progress count.
// Each component hooks its owner and takes only the records it sent itself;
// every other event goes on down the owner's chain.
class TCompressorBase : public QObject {
    Q_OBJECT
public:
    explicit TCompressorBase(QObject* owner);

    // The owner the notifications go to; null until the hook is installed.
    QObject* OwnerWindow() const { return ownerWindow_; }

    // Stops a running worker and waits for it to end.
    void Abort();

    bool Busy() const { return busy_; }
    bool Aborting() const { return aborting_; }
    std::uint64_t TotalBytes() const { return totalBytes_; }
    std::uint64_t ProcessedBytes() const { return processedBytes_; }

    TOnOpenfile OnOpenFile;
    TOnreadfile OnReadFile;
    TOnwritefile OnWriteFile;
    TOnseekfile OnSeekFile;
    TOnstatusChange OnStatusChange;

protected:
    // Installs the hook once. Throws ECabError "Invalid class typecast" when
    // there is no owner to hook.
    void InstallOwnerHook();
    virtual void HandleNotification(int number, const TPostInfo& info) = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Sends a notification from this component to its owner.
    void Post(int number, std::int32_t handle = 0, std::int32_t value = 0, const std::string& fileName = {},
              std::int32_t seekType = 0);
    // Counts bytes done; true when progress has moved on enough since the
    // last report to be worth another.
    bool CountProcessed(std::uint64_t count);
    // Raises the events both components have for a notification; false for
    // any other notification.
    bool HandleCommonNotification(int number, const TPostInfo& info);

    std::atomic<std::uint64_t> totalBytes_{0};
    std::atomic<std::uint64_t> processedBytes_{0};
    std::atomic<std::uint64_t> lastReported_{0};
    std::atomic<bool> busy_{false};
    std::atomic<bool> aborting_{false};
    std::unique_ptr<TCabThread> worker_;

private:
    QObject* ownerWindow_ = nullptr;
};

}  // namespace archive
