/*
 * Compresses blocks on worker threads and returns them in submission order through a ring of
 * slots. The submitting thread fills a slot and marks it Queued, a worker takes it through Working
 * to Done, and the submitting thread passes it to the sink and frees it. The mutex guards the slot
 * states, nextToStart_ and stopping_. The oldest_ and queued_ counters are used without it, so
 * Submit, Drain and Discard must not run at the same time.
 */
#include "platform/cabinet/mszip_compressor_pool.h"

#include <cstring>
#include <new>
#include <system_error>

#include <libdeflate.h>

#include "platform/cabinet/block_kind.h"
#include "platform/cabinet/cabinet_format.h"
#include "platform/cabinet/deflate_lone_code.h"

namespace platform::cabinet {

namespace {

constexpr std::size_t kBlockSize = cabinet_format::kMaxUncompressedBlock;
constexpr std::size_t kSlotsPerWorker = 3;

// The block as one stored deflate block, which every reader takes: its size.
std::size_t StoreBlock(const unsigned char* data, std::size_t size, unsigned char* out) {
    out[0] = 1;  // the last block of the stream, stored
    // The length and then its complement, low byte first: 32768 gives 00 80 FF 7F. The size must
    // therefore fit in 16 bits.
    out[1] = static_cast<unsigned char>(size);
    out[2] = static_cast<unsigned char>(size >> 8);
    out[3] = static_cast<unsigned char>(~size);
    out[4] = static_cast<unsigned char>(~size >> 8);
    std::memcpy(out + 5, data, size);
    return 5 + size;
}

}  // namespace

// The state decides who may touch the buffers: the submitting thread while Free or Done, one
// worker while Working. That is why they are used outside the lock.
struct MszipCompressorPool::Slot {
    SlotState state = SlotState::Free;
    bool ok = false;
    unsigned char input[kBlockSize];
    std::size_t inputSize = 0;
    std::vector<unsigned char> output;
    std::size_t outputSize = 0;
};

MszipCompressorPool::MszipCompressorPool(Levels levels, unsigned workerCount) : levels_(levels) {
    // Without a worker there would be no slots either, and the ring arithmetic would divide by
    // zero.
    if (workerCount == 0)
        workerCount = 1;
    slots_.reserve(workerCount * kSlotsPerWorker);
    // The whole ring stands before the first worker starts, because workers index it at once and
    // it must not move under them.
    for (std::size_t i = 0; i < workerCount * kSlotsPerWorker; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->output.resize(cabinet_format::kMaxCompressedBlock);
        slots_.push_back(std::move(slot));
    }
    // A worker that cannot be started ends the ones already running, which
    // would otherwise end the program as their threads go unjoined.
    workers_.reserve(workerCount);
    try {
        for (unsigned i = 0; i < workerCount; ++i)
            workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        // The destructor does not run when the constructor throws, so the join has to happen here.
        StopWorkers();
        throw;
    } catch (const std::bad_alloc&) {
        StopWorkers();
        throw;
    }
}

MszipCompressorPool::~MszipCompressorPool() {
    StopWorkers();
}

void MszipCompressorPool::StopWorkers() {
    {
        // Set under the mutex so that a worker which has just found nothing to do cannot miss the
        // notification before it sleeps.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void MszipCompressorPool::WorkerLoop() {
    // Each worker has its own pair, as a compressor cannot serve two threads at once. If an
    // allocation fails, the blocks that need that compressor end with ok false.
    libdeflate_compressor* textCompressor = libdeflate_alloc_compressor(levels_.text);
    libdeflate_compressor* otherCompressor = libdeflate_alloc_compressor(levels_.other);
    BlockKindTest kinds;

    std::unique_lock lock(mutex_);
    while (true) {
        // All idle workers watch the same slot, so blocks are started strictly in submission
        // order.
        workAvailable_.wait(lock, [this] { return stopping_ || slots_[nextToStart_]->state == SlotState::Queued; });
        if (stopping_)
            break;
        Slot& slot = *slots_[nextToStart_];
        nextToStart_ = (nextToStart_ + 1) % slots_.size();
        slot.state = SlotState::Working;
        lock.unlock();

        slot.output[0] = 'C';
        slot.output[1] = 'K';
        std::size_t compressed = 0;
        const BlockKind kind = kinds.Of(slot.input, slot.inputSize);
        libdeflate_compressor* compressor = kind == BlockKind::Text ? textCompressor : otherCompressor;
        if (kind == BlockKind::AlreadyCompressed) {
            compressed = StoreBlock(slot.input, slot.inputSize, slot.output.data() + 2);
        } else if (compressor) {
            // 0 when the stream would not fit, never the case for 32 KiB:
            // stored as they are, they take a few bytes more.
            compressed = libdeflate_deflate_compress(compressor, slot.input, slot.inputSize, slot.output.data() + 2,
                                                     slot.output.size() - 2);
            // The stored form overwrites the rejected stream in the same buffer.
            if (compressed > 0 && HasLoneCodeword(slot.output.data() + 2, compressed))
                compressed = StoreBlock(slot.input, slot.inputSize, slot.output.data() + 2);
        }
        slot.outputSize = 2 + compressed;
        bool ok = compressed > 0;

        lock.lock();
        slot.ok = ok;
        slot.state = SlotState::Done;
        workDone_.notify_all();
    }
    libdeflate_free_compressor(textCompressor);
    libdeflate_free_compressor(otherCompressor);
}

// Needs queued_ above 0, or it would wait for a slot nobody is working on. The sink runs without
// the lock, so a slow one does not hold up the workers.
bool MszipCompressorPool::DeliverOldest(const BlockSink& sink) {
    Slot& slot = *slots_[oldest_];
    {
        std::unique_lock lock(mutex_);
        workDone_.wait(lock, [&slot] { return slot.state == SlotState::Done; });
    }
    bool ok = slot.ok && sink(slot.output.data(), slot.outputSize, slot.inputSize);
    {
        std::lock_guard lock(mutex_);
        // Freed even when the sink refused, so the ring stays consistent and Discard can go on
        // with the next slot.
        slot.state = SlotState::Free;
    }
    oldest_ = (oldest_ + 1) % slots_.size();
    --queued_;
    return ok;
}

bool MszipCompressorPool::Submit(const unsigned char* data, std::size_t size, const BlockSink& sink) {
    if (queued_ == slots_.size() && !DeliverOldest(sink)) {
        Discard();
        return false;
    }
    // The first free slot follows the queued ones: with 6 slots, oldest_ 4 and queued_ 3 it is 7 %
    // 6 = 1.
    Slot& slot = *slots_[(oldest_ + queued_) % slots_.size()];
    std::memcpy(slot.input, data, size);
    slot.inputSize = size;
    {
        std::lock_guard lock(mutex_);
        slot.state = SlotState::Queued;
    }
    ++queued_;
    workAvailable_.notify_one();
    return true;
}

bool MszipCompressorPool::Drain(const BlockSink& sink) {
    while (queued_ > 0) {
        if (!DeliverOldest(sink)) {
            Discard();
            return false;
        }
    }
    return true;
}

// Waits for every queued block to be compressed although the results are dropped, since workers
// cannot skip a slot. Afterwards oldest_ and nextToStart_ meet again and the pool can take new
// blocks.
void MszipCompressorPool::Discard() {
    while (queued_ > 0) {
        Slot& slot = *slots_[oldest_];
        std::unique_lock lock(mutex_);
        workDone_.wait(lock, [&slot] { return slot.state == SlotState::Done; });
        slot.state = SlotState::Free;
        oldest_ = (oldest_ + 1) % slots_.size();
        --queued_;
    }
}

}  // namespace platform::cabinet
