#include "platform/cabinet/mszip_compressor_pool.h"

#include <cstring>

#include <zlib.h>

#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet {

namespace {

constexpr std::size_t kBlockSize = cabinet_format::kMaxUncompressedBlock;
constexpr std::size_t kSlotsPerWorker = 3;

}  // namespace

struct MszipCompressorPool::Slot {
    SlotState state = SlotState::Free;
    bool ok = false;
    unsigned char input[kBlockSize];
    std::size_t inputSize = 0;
    unsigned char dictionary[kBlockSize];
    std::size_t dictionarySize = 0;
    std::vector<unsigned char> output;
    std::size_t outputSize = 0;
};

MszipCompressorPool::MszipCompressorPool(int level, unsigned workerCount) : level_(level)
{
    if (workerCount == 0)
        workerCount = 1;
    slots_.reserve(workerCount * kSlotsPerWorker);
    for (std::size_t i = 0; i < workerCount * kSlotsPerWorker; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->output.resize(2 + compressBound(kBlockSize) + 64);
        slots_.push_back(std::move(slot));
    }
    for (unsigned i = 0; i < workerCount; ++i)
        workers_.emplace_back([this] { WorkerLoop(); });
}

MszipCompressorPool::~MszipCompressorPool()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

void MszipCompressorPool::WorkerLoop()
{
    z_stream stream{};
    bool initialised = deflateInit2(&stream, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;

    std::unique_lock lock(mutex_);
    while (true) {
        workAvailable_.wait(lock, [this] {
            return stopping_ || slots_[nextToStart_]->state == SlotState::Queued;
        });
        if (stopping_)
            break;
        Slot& slot = *slots_[nextToStart_];
        nextToStart_ = (nextToStart_ + 1) % slots_.size();
        slot.state = SlotState::Working;
        lock.unlock();

        bool ok = initialised && deflateReset(&stream) == Z_OK;
        if (ok && slot.dictionarySize > 0)
            ok = deflateSetDictionary(&stream, slot.dictionary, static_cast<uInt>(slot.dictionarySize)) == Z_OK;
        if (ok) {
            slot.output[0] = 'C';
            slot.output[1] = 'K';
            stream.next_in = slot.input;
            stream.avail_in = static_cast<uInt>(slot.inputSize);
            stream.next_out = slot.output.data() + 2;
            stream.avail_out = static_cast<uInt>(slot.output.size() - 2);
            ok = deflate(&stream, Z_FINISH) == Z_STREAM_END;
            slot.outputSize = 2 + stream.total_out;
            ok = ok && slot.outputSize <= cabinet_format::kMaxCompressedBlock;
        }

        lock.lock();
        slot.ok = ok;
        slot.state = SlotState::Done;
        workDone_.notify_all();
    }
    if (initialised)
        deflateEnd(&stream);
}

bool MszipCompressorPool::DeliverOldest(const BlockSink& sink)
{
    Slot& slot = *slots_[oldest_];
    {
        std::unique_lock lock(mutex_);
        workDone_.wait(lock, [&slot] { return slot.state == SlotState::Done; });
    }
    bool ok = slot.ok && sink(slot.output.data(), slot.outputSize, slot.inputSize);
    {
        std::lock_guard lock(mutex_);
        slot.state = SlotState::Free;
    }
    oldest_ = (oldest_ + 1) % slots_.size();
    --queued_;
    return ok;
}

bool MszipCompressorPool::Submit(const unsigned char* data, std::size_t size, const unsigned char* dictionary,
                                 std::size_t dictionarySize, const BlockSink& sink)
{
    if (queued_ == slots_.size() && !DeliverOldest(sink)) {
        Discard();
        return false;
    }
    Slot& slot = *slots_[(oldest_ + queued_) % slots_.size()];
    std::memcpy(slot.input, data, size);
    slot.inputSize = size;
    if (dictionarySize > 0)
        std::memcpy(slot.dictionary, dictionary, dictionarySize);
    slot.dictionarySize = dictionarySize;
    {
        std::lock_guard lock(mutex_);
        slot.state = SlotState::Queued;
    }
    ++queued_;
    workAvailable_.notify_one();
    return true;
}

bool MszipCompressorPool::Drain(const BlockSink& sink)
{
    while (queued_ > 0) {
        if (!DeliverOldest(sink)) {
            Discard();
            return false;
        }
    }
    return true;
}

void MszipCompressorPool::Discard()
{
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
