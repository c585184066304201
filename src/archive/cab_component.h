#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/cab_events.h"
#include "archive/cab_notifications.h"
#include "archive/cab_run_outcome.h"
#include "archive/cab_thread.h"

namespace archive {

// Common ground of the compressor and the decompressor: the hook on the owner
// that turns notifications posted by a worker into the component's events on
// the owner's thread, the worker and its run state, the progress count and
// the outcome of the last run. Each component hooks its owner and takes only
// the records it sent itself; every other event goes on down the owner's
// chain.
//
// A run ends in this order: its outcome is settled, Busy drops, then the end
// is announced (the end event, then Ended). So whatever the end starts (the
// next step, a new run of the same component) finds the component idle.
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

    // Why the last run failed, readable once Busy has dropped, with which
    // check failed ("...: folder 0, block 3: checksum mismatch"); the kind
    // tells a damaged archive from a file that could not be written. An
    // abort is no failure.
    bool Failed() const { return outcome_.Failed(); }
    std::string LastError() const { return outcome_.LastError(); }
    TCabFailureKind LastErrorKind() const { return outcome_.Kind(); }
    // Which check failed, for a damaged archive; empty otherwise.
    std::string LastErrorDetail() const { return outcome_.Detail(); }
    std::uint64_t TotalBytes() const { return totalBytes_; }
    std::uint64_t ProcessedBytes() const { return processedBytes_; }

    TOnOpenfile OnOpenFile;
    TOnreadfile OnReadFile;
    TOnwritefile OnWriteFile;
    TOnseekfile OnSeekFile;
    TOnstatusChange OnStatusChange;

signals:
    // On the owner's thread, once per run, after the end event: something
    // to wait on for the end of a run without polling Busy.
    void Ended();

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
    // Busy rises, then worker runs; a worker that cannot be started leaves
    // the component idle and throws.
    void StartWorker(std::unique_ptr<TCabThread> worker);
    // The last step of a worker's run: Busy drops, then the end goes out.
    void FinishRun();

    std::atomic<std::uint64_t> totalBytes_{0};
    std::atomic<std::uint64_t> processedBytes_{0};
    std::atomic<std::uint64_t> lastReported_{0};
    std::atomic<bool> busy_{false};
    std::atomic<bool> aborting_{false};
    std::unique_ptr<TCabThread> worker_;
    TCabRunOutcome outcome_;

private:
    QObject* ownerWindow_ = nullptr;
};

}  // namespace archive
