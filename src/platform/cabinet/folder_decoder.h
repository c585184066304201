#pragma once

// Decodes the data blocks of one folder in order: reads each block and
// checks its sizes, and has block decoders check and inflate the blocks
// ahead of the caller on two more cores, each block alone, in the order the
// caller will want them. A block that refers to data before its start (as
// other writers' cabinets do) is inflated again, in order, with the output
// before it as history, and the rest of that folder in order from then on.
// Outcomes reach the caller in block order, so damage found ahead is
// reported only when its block is wanted. While the caller writes one block
// out, the next few are read and decoded. Only the caller's thread reads
// through the file callbacks. Follows the folder into a further cabinet when
// asked to.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/cabinet/block_decoder.h"
#include "platform/cabinet/fdi.h"
#include "platform/cabinet/read_outcome.h"
#include "platform/cabinet/reader_io.h"

namespace platform::cabinet {

class FolderDecoder {
public:
    FolderDecoder();
    ~FolderDecoder();
    FolderDecoder(const FolderDecoder&) = delete;
    FolderDecoder& operator=(const FolderDecoder&) = delete;

    // Where a folder's blocks lie in one cabinet.
    struct Span {
        std::intptr_t handle = -1;
        std::uint32_t dataOffset = 0;
        std::uint16_t blockCount = 0;
        unsigned dataReserve = 0;
        std::uint32_t cabinetSize = 0;
    };

    // Starts a folder from its first block; history is cleared.
    ReadOutcome Start(const ReaderIo& io, const Span& span, TCOMP compression);
    // Goes on with the same folder in the next cabinet; history is kept.
    ReadOutcome Continue(const ReaderIo& io, const Span& span);

    // No block of the folder is left in the current cabinet.
    bool Exhausted() const { return blocksLeft_ == 0 && queued_ == 0; }

    // Decodes the next block. A block split across cabinets yields size 0
    // until its rest has been read from the next cabinet. A refusal names
    // the block by its number in the folder ("block 3: checksum mismatch").
    // The data stays valid until the next call.
    ReadOutcome NextBlock(const ReaderIo& io, const unsigned char*& data, std::size_t& size);

    // Number in the folder of the next block to decode, counted from 0.
    std::uint32_t BlockNumber() const { return blockNumber_; }

private:
    // Free, then read and Queued, Attempting (decoded alone unless it must
    // be decoded in order), Attempted, then Done once taken in order with
    // the history, handed out, and Free again.
    enum class SlotState { Free, Queued, Attempting, Attempted, Done };
    struct Slot;

    ReadOutcome StartThreads();
    void ReadAhead(const ReaderIo& io);
    std::optional<ReadOutcome> ReadBlock(const ReaderIo& io, Slot& slot);
    void DiscardQueued();
    void WorkLoop();
    void AttemptNext(std::unique_lock<std::mutex>& lock, std::unique_ptr<BlockDecoder>& decoder);
    void FinishInOrder(std::unique_lock<std::mutex>& lock);
    void Finish(Slot& slot);
    void StopThreads();

    Span span_;
    TCOMP compression_ = 0;
    std::uint64_t nextOffset_ = 0;
    std::uint32_t blocksLeft_ = 0;   // in this cabinet, not yet read
    std::uint32_t readNumber_ = 0;   // of the next block to read
    std::uint32_t blockNumber_ = 0;  // of the next block to hand out
    std::size_t pending_ = 0;        // bytes of a split block read so far
    bool startsFolder_ = false;      // the next block read is the folder's first
    bool readFailed_ = false;        // a block could not be read: none after it is

    std::vector<std::unique_ptr<Slot>> slots_;
    std::size_t oldest_ = 0;  // next slot to hand out
    std::size_t queued_ = 0;  // slots read and not yet handed out
    bool holding_ = false;    // the oldest slot's data is with the caller

    unsigned workerCount_;
    std::deque<Slot*> toAttempt_;  // in the order the caller wants them
    BlockDecoder historyDecoder_;  // used only by the thread that holds finishing_
    std::unique_ptr<BlockDecoder> callerDecoder_;
    std::size_t nextToFinish_ = 0;
    bool finishing_ = false;   // a thread is taking blocks in order
    bool inSequence_ = false;  // a block of this folder needed history
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable workDone_;
    std::vector<std::thread> workers_;
};

}  // namespace platform::cabinet
