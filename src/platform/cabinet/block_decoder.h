#pragma once

// The processor's share of reading a folder: checks each block's checksum,
// joins a block split across two cabinets, and inflates MSZIP blocks with
// the folder's 32 KiB history (ISA-L, which takes that history as a
// dictionary). A block can also be inflated alone, without history, which
// holds for any block that never refers to data before its start; one that
// does is told apart from damage. Touches no file, so it can run on a
// thread of its own while the blocks after it are read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cabinet/fdi.h"
#include "platform/cabinet/read_outcome.h"

struct inflate_state;

namespace platform::cabinet {

class BlockDecoder {
public:
    // One data block as read from the cabinet, with its header's fields.
    struct Block {
        std::uint32_t number = 0;  // in the folder, counted from 0, for messages
        std::uint32_t checksum = 0;
        std::uint16_t uncompressedSize = 0;
        bool lastInCabinet = false;  // of the folder's blocks in this cabinet
        const unsigned char* data = nullptr;
        std::size_t size = 0;
    };

    BlockDecoder();
    ~BlockDecoder();
    BlockDecoder(const BlockDecoder&) = delete;
    BlockDecoder& operator=(const BlockDecoder&) = delete;

    // Starts a folder: no history, no split block pending. compression is
    // the folder's type, already known to be none or MSZIP.
    void StartFolder(TCOMP compression);

    // Decodes the next block of the folder into output (32 KiB), or points
    // at the block itself when it is stored. The first piece of a split
    // block yields size 0 and is kept until its rest comes.
    ReadOutcome Decode(const Block& block, unsigned char* output, const unsigned char*& data, std::size_t& size);

    // Decodes a whole block (neither piece of a split one) of a folder of
    // the given compression without history, needing no earlier call.
    // needsHistory is set instead of a refusal when the block refers to data
    // before its start; any other refusal is the one Decode would give.
    ReadOutcome DecodeAlone(const Block& block, TCOMP compression, unsigned char* output, const unsigned char*& data,
                            std::size_t& size, bool& needsHistory);

    // Takes a block decoded alone into the history, as if Decode had
    // decoded it in its place.
    void Remember(const unsigned char* data, std::size_t size);

private:
    ReadOutcome CheckHeader(const Block& block) const;
    ReadOutcome DecodeWhole(const Block& block, TCOMP compression, const unsigned char* input, std::size_t inputSize,
                            unsigned char* output, const unsigned char*& data, std::size_t& size,
                            std::size_t historySize, bool* needsHistory);
    ReadOutcome Inflate(const Block& block, const unsigned char* input, std::size_t inputSize, unsigned char* output,
                        std::size_t historySize, bool* needsHistory);

    TCOMP compression_ = 0;
    std::vector<unsigned char> pieces_;  // a split block's first piece, then the whole of it
    std::size_t pending_ = 0;
    std::vector<unsigned char> history_;
    std::size_t historySize_ = 0;
    std::unique_ptr<inflate_state> inflater_;
};

}  // namespace platform::cabinet
