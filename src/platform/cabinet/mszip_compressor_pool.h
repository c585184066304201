#pragma once

// MSZIP compression of 32 KiB blocks on every core. Each block is a complete
// raw deflate stream behind the "CK" signature, compressed alone: readers
// keep the previous block as history, but a block that never refers to it
// decodes all the same, so blocks compress independently and in parallel;
// results come back in the order the blocks were submitted.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::cabinet {

class MszipCompressorPool {
public:
    // Receives each compressed block, in submission order; false stops the
    // work (the error is the receiver's to record).
    using BlockSink =
        std::function<bool(const unsigned char* compressed, std::size_t compressedSize, std::size_t uncompressedSize)>;

    // libdeflate's levels for blocks of text and for other blocks.
    struct Levels {
        int text;
        int other;
    };

    MszipCompressorPool(Levels levels, unsigned workerCount);
    ~MszipCompressorPool();
    MszipCompressorPool(const MszipCompressorPool&) = delete;
    MszipCompressorPool& operator=(const MszipCompressorPool&) = delete;

    // Queues one block (at most 32 KiB). Hands finished blocks to the sink
    // while the queue is full. False when compression or the sink failed.
    bool Submit(const unsigned char* data, std::size_t size, const BlockSink& sink);

    // Hands every queued block to the sink. False on failure.
    bool Drain(const BlockSink& sink);

    // Forgets queued blocks without handing them out (after a failure).
    void Discard();

private:
    enum class SlotState { Free, Queued, Working, Done };
    struct Slot;

    // Asks every worker to end and waits for each.
    void StopWorkers();
    void WorkerLoop();
    bool DeliverOldest(const BlockSink& sink);

    std::vector<std::unique_ptr<Slot>> slots_;
    std::size_t oldest_ = 0;  // next slot to hand out
    std::size_t queued_ = 0;  // slots between oldest_ and the next free one
    std::size_t nextToStart_ = 0;
    Levels levels_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable workDone_;
    std::vector<std::thread> workers_;
};

}  // namespace platform::cabinet
