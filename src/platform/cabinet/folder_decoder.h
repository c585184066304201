#pragma once

// Decodes the data blocks of one folder in order: checks each block's sizes
// and checksum, inflates MSZIP blocks with the folder's 32 KiB history, and
// follows the folder into a further cabinet when asked to.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <zlib.h>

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
    bool Exhausted() const { return blocksLeft_ == 0; }

    // Decodes the next block. A block split across cabinets yields size 0
    // until its rest has been read from the next cabinet. A refusal names
    // the block by its number in the folder ("block 3: checksum mismatch").
    ReadOutcome NextBlock(const ReaderIo& io, const unsigned char*& data, std::size_t& size);

    // Number in the folder of the next block to decode, counted from 0.
    std::uint32_t BlockNumber() const { return blockNumber_; }

private:
    void Remember(const unsigned char* data, std::size_t size);

    Span span_;
    TCOMP compression_ = 0;
    std::uint64_t nextOffset_ = 0;
    std::uint32_t blocksLeft_ = 0;
    std::uint32_t blockNumber_ = 0;
    std::vector<unsigned char> input_;
    std::size_t pending_ = 0;  // bytes of a split block read so far
    std::vector<unsigned char> output_;
    std::vector<unsigned char> history_;
    std::size_t historySize_ = 0;
    z_stream stream_{};
    bool streamReady_ = false;
};

}  // namespace platform::cabinet
