#include "platform/cabinet/folder_decoder.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/cabinet/cabinet_format.h"
#include "platform/cabinet/usable_cores.h"

namespace platform::cabinet {

namespace fmt = cabinet_format;

namespace {

// Blocks read ahead per core: enough to keep every core busy through a slow
// write, few enough to stay small (about 100 KiB each).
constexpr std::size_t kSlotsPerWorker = 4;
// Two decoding threads beside the caller, who also decodes while it waits,
// inflate faster than the caller can write the blocks out. Each thread more
// made unpacking slower, on 2 cores and on 15 alike: it only adds wake-ups
// and moves the blocks between more caches.
constexpr unsigned kMaxWorkers = 2;

}  // namespace

struct FolderDecoder::Slot {
    SlotState state = SlotState::Free;
    bool startsFolder = false;
    bool inSequence = false;    // decoded in order only, never alone
    bool needsHistory = false;  // decoded alone, it referred to data before it
    TCOMP compression = tcompTYPE_NONE;
    std::optional<ReadOutcome> readFailure;
    BlockDecoder::Block block;
    std::vector<unsigned char> input = std::vector<unsigned char>(fmt::kMaxCompressedBlock);
    // One byte past the largest block, which inflating may fill to show
    // that a block runs past its declared size.
    std::vector<unsigned char> output = std::vector<unsigned char>(fmt::kMaxUncompressedBlock + 1);
    ReadOutcome result = ReadOutcome::Done();
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

FolderDecoder::FolderDecoder() : workerCount_(std::min(UsableCores(), kMaxWorkers)) {
    for (std::size_t i = 0; i < kSlotsPerWorker * workerCount_; ++i)
        slots_.push_back(std::make_unique<Slot>());
}

FolderDecoder::~FolderDecoder() {
    StopThreads();
}

void FolderDecoder::StopThreads() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workAvailable_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

ReadOutcome FolderDecoder::StartThreads() {
    try {
        while (workers_.size() < workerCount_)
            workers_.emplace_back([this] { WorkLoop(); });
    } catch (const std::system_error&) {
        return ReadOutcome(FDIERROR_ALLOC_FAIL, "no thread to decode on");
    }
    return ReadOutcome::Done();
}

// Decodes blocks alone, on any core, first come first served.
void FolderDecoder::WorkLoop() {
    std::unique_ptr<BlockDecoder> decoder;
    std::unique_lock lock(mutex_);
    while (true) {
        workAvailable_.wait(lock, [this] { return stopping_ || !toAttempt_.empty(); });
        if (stopping_)
            break;
        AttemptNext(lock, decoder);
    }
}

// Decodes the first block waiting to be attempted, alone unless it must be
// decoded in order, then takes this thread's turn at finishing blocks in order.
void FolderDecoder::AttemptNext(std::unique_lock<std::mutex>& lock, std::unique_ptr<BlockDecoder>& decoder) {
    Slot& slot = *toAttempt_.front();
    toAttempt_.pop_front();
    slot.state = SlotState::Attempting;
    lock.unlock();

    if (!slot.readFailure && !slot.inSequence) {
        try {
            if (!decoder)
                decoder = std::make_unique<BlockDecoder>();
            slot.result = decoder->DecodeAlone(slot.block, slot.compression, slot.output.data(), slot.data, slot.size,
                                               slot.needsHistory);
        } catch (const std::bad_alloc&) {
            slot.result = ReadOutcome(FDIERROR_ALLOC_FAIL, "out of memory");
        }
    }

    lock.lock();
    slot.state = SlotState::Attempted;
    FinishInOrder(lock);
}

// One thread at a time takes the blocks in order as far as they are
// attempted: whoever attempted the next one goes on with it at once.
void FolderDecoder::FinishInOrder(std::unique_lock<std::mutex>& lock) {
    while (!finishing_ && slots_[nextToFinish_]->state == SlotState::Attempted) {
        Slot& slot = *slots_[nextToFinish_];
        nextToFinish_ = (nextToFinish_ + 1) % slots_.size();
        finishing_ = true;
        lock.unlock();
        Finish(slot);
        lock.lock();
        finishing_ = false;
        if (slot.needsHistory)
            inSequence_ = true;
        slot.state = SlotState::Done;
        workDone_.notify_all();
    }
}

// Keeps the history up to date, and decodes with it the blocks that need
// it, split ones, and those of a folder that has shown it refers back.
void FolderDecoder::Finish(Slot& slot) {
    if (slot.readFailure) {
        slot.result = *slot.readFailure;
        return;
    }
    try {
        if (slot.startsFolder)
            historyDecoder_.StartFolder(slot.compression);
        if (slot.inSequence || slot.needsHistory)
            slot.result = historyDecoder_.Decode(slot.block, slot.output.data(), slot.data, slot.size);
        else if (!slot.result.Failed() && slot.compression != tcompTYPE_NONE)
            historyDecoder_.Remember(slot.data, slot.size);
    } catch (const std::bad_alloc&) {
        slot.result = ReadOutcome(FDIERROR_ALLOC_FAIL, "out of memory");
    }
}

void FolderDecoder::DiscardQueued() {
    std::unique_lock lock(mutex_);
    if (holding_)
        slots_[(oldest_ + slots_.size() - 1) % slots_.size()]->state = SlotState::Free;
    holding_ = false;
    for (; queued_ > 0; --queued_, oldest_ = (oldest_ + 1) % slots_.size()) {
        Slot& slot = *slots_[oldest_];
        workDone_.wait(lock, [&slot] { return slot.state == SlotState::Done; });
        slot.state = SlotState::Free;
    }
    inSequence_ = false;
}

ReadOutcome FolderDecoder::Start(const ReaderIo& io, const Span& span, TCOMP compression) {
    compression_ = compression & tcompMASK_TYPE;
    if (compression_ != tcompTYPE_NONE && compression_ != tcompTYPE_MSZIP)
        return ReadOutcome(FDIERROR_BAD_COMPR_TYPE, Words("compression type ", compression_, " is not supported"));
    DiscardQueued();
    ReadOutcome started = StartThreads();
    if (started.Failed())
        return started;
    pending_ = 0;
    readNumber_ = 0;
    blockNumber_ = 0;
    startsFolder_ = true;
    readFailed_ = false;
    return Continue(io, span);
}

ReadOutcome FolderDecoder::Continue(const ReaderIo& io, const Span& span) {
    span_ = span;
    nextOffset_ = span.dataOffset;
    blocksLeft_ = span.blockCount;
    if (blocksLeft_ > 0 && !io.SeekTo(span.handle, nextOffset_))
        return ReadOutcome(FDIERROR_CORRUPT_CABINET, Words("block ", readNumber_, ": cannot seek to it"));
    return ReadOutcome::Done();
}

std::optional<ReadOutcome> FolderDecoder::ReadBlock(const ReaderIo& io, Slot& slot) {
    const std::uint32_t number = readNumber_;
    auto refuse = [number](FDIERROR code, const std::string& what) {
        return ReadOutcome(code, Words("block ", number, ": ", what));
    };
    unsigned char header[fmt::kDataHeaderSize + fmt::kMaxDataReserve];
    std::size_t headerSize = fmt::kDataHeaderSize + span_.dataReserve;
    if (nextOffset_ + headerSize > span_.cabinetSize || !io.ReadExact(span_.handle, header, headerSize))
        return refuse(FDIERROR_CORRUPT_CABINET, "header past the cabinet's end");
    std::uint32_t checksum = fmt::ReadU32(header + fmt::kDataOffsetChecksum);
    std::uint16_t compressedSize = fmt::ReadU16(header + fmt::kDataOffsetCompressedSize);
    std::uint16_t uncompressedSize = fmt::ReadU16(header + fmt::kDataOffsetUncompressedSize);
    if (pending_ + compressedSize > fmt::kMaxCompressedBlock)
        return refuse(FDIERROR_CORRUPT_CABINET, Words("compressed size ", pending_ + compressedSize, " is larger than ",
                                                      fmt::kMaxCompressedBlock));
    if (uncompressedSize > fmt::kMaxUncompressedBlock)
        return refuse(FDIERROR_CORRUPT_CABINET,
                      Words("uncompressed size ", uncompressedSize, " is larger than ", fmt::kMaxUncompressedBlock));
    if (nextOffset_ + headerSize + compressedSize > span_.cabinetSize ||
        !io.ReadExact(span_.handle, slot.input.data(), compressedSize))
        return refuse(FDIERROR_CORRUPT_CABINET, "data past the cabinet's end");
    nextOffset_ += headerSize + compressedSize;
    --blocksLeft_;
    slot.block = {number, checksum, uncompressedSize, blocksLeft_ == 0, slot.input.data(), compressedSize};
    if (uncompressedSize == 0) {
        pending_ += compressedSize;
    } else {
        pending_ = 0;
        ++readNumber_;
    }
    return std::nullopt;
}

void FolderDecoder::ReadAhead(const ReaderIo& io) {
    while (!readFailed_ && blocksLeft_ > 0 && queued_ < slots_.size()) {
        Slot& slot = *slots_[(oldest_ + queued_) % slots_.size()];
        const bool joinsPieces = pending_ > 0;
        slot.readFailure = ReadBlock(io, slot);
        readFailed_ = slot.readFailure.has_value();
        slot.startsFolder = startsFolder_;
        slot.compression = compression_;
        slot.needsHistory = false;
        slot.result = ReadOutcome::Done();
        startsFolder_ = false;
        {
            std::lock_guard lock(mutex_);
            slot.inSequence = inSequence_ || joinsPieces || (!readFailed_ && slot.block.uncompressedSize == 0);
            slot.state = SlotState::Queued;
            toAttempt_.push_back(&slot);
        }
        ++queued_;
        workAvailable_.notify_one();
    }
}

ReadOutcome FolderDecoder::NextBlock(const ReaderIo& io, const unsigned char*& data, std::size_t& size) {
    if (holding_) {
        std::lock_guard lock(mutex_);
        slots_[(oldest_ + slots_.size() - 1) % slots_.size()]->state = SlotState::Free;
        holding_ = false;
    }
    if (Exhausted())
        return ReadOutcome(FDIERROR_CORRUPT_CABINET, Words("block ", blockNumber_, ": past the folder's last block"));
    ReadAhead(io);

    Slot& slot = *slots_[oldest_];
    {
        // Rather than sleep while its block is decoded, the caller decodes
        // one waiting block itself: a core shared with other work then
        // switches between threads less.
        std::unique_lock lock(mutex_);
        while (slot.state != SlotState::Done) {
            if (toAttempt_.empty())
                workDone_.wait(lock);
            else
                AttemptNext(lock, callerDecoder_);
        }
    }
    oldest_ = (oldest_ + 1) % slots_.size();
    --queued_;
    holding_ = true;
    if (slot.result.Failed())
        return slot.result;
    if (slot.size > 0)
        blockNumber_ = slot.block.number + 1;
    data = slot.data;
    size = slot.size;
    return ReadOutcome::Done();
}

}  // namespace platform::cabinet
