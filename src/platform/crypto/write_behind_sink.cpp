/*
 * Passes blocks one at a time to a thread that writes them to the target. pending_ marks who owns
 * block_: the caller fills it while the flag is down, the writer reads it while the flag is up.
 */
#include "platform/crypto/write_behind_sink.h"

namespace platform::crypto {

WriteBehindSink::WriteBehindSink(ByteSink& target) : target_(target), writer_([this] { WriteBlocks(); }) {}

WriteBehindSink::~WriteBehindSink() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the writer cannot miss it between testing its condition and going
        // to sleep.
        stopping_ = true;
    }
    blockReady_.notify_one();
    writer_.join();
}

bool WriteBehindSink::Write(std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(mutex_);
    blockWritten_.wait(lock, [this] { return !pending_; });
    // A failed write surfaces here on a later call, or in Finish.
    if (failed_)
        return false;
    block_.assign(bytes.begin(), bytes.end());
    pending_ = true;
    lock.unlock();
    blockReady_.notify_one();
    return true;
}

bool WriteBehindSink::Finish() {
    std::unique_lock lock(mutex_);
    blockWritten_.wait(lock, [this] { return !pending_; });
    return !failed_;
}

void WriteBehindSink::WriteBlocks() {
    std::unique_lock lock(mutex_);
    for (;;) {
        blockReady_.wait(lock, [this] { return pending_ || stopping_; });
        // Tested instead of stopping_, so a block still pending at destruction is written first.
        if (!pending_)
            return;
        lock.unlock();
        // The caller touches the block only after pending_ drops.
        const bool written = target_.Write(block_);
        lock.lock();
        failed_ = failed_ || !written;
        pending_ = false;
        blockWritten_.notify_all();
    }
}

}  // namespace platform::crypto
