/*
 * Checks and unpacks the data blocks of a cabinet folder, stored or MSZIP. Decode takes a folder's
 * blocks in order after StartFolder, joins a block split over two cabinets and keeps the latest
 * output as history for the next block. DecodeAlone takes a whole block out of order, without
 * history, and reports through needsHistory when the block refers back to earlier output. Both
 * share one inflater, so an object can run only one decode at a time.
 */
#include "platform/cabinet/block_decoder.h"

#include <algorithm>
#include <cstring>

#include <isa-l/igzip_lib.h>

#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet {

namespace fmt = cabinet_format;

namespace {

// Deflate data can refer back at most 32,768 bytes, and in MSZIP that reach crosses into earlier
// blocks of the folder.
constexpr std::size_t kHistorySize = 32768;

const char* InflateError(int code) {
    switch (code) {
    case ISAL_INVALID_BLOCK: return "invalid block type or lengths";
    case ISAL_INVALID_SYMBOL: return "invalid code";
    case ISAL_INVALID_LOOKBACK: return "distance too far back";
    default: return "no detail";
    }
}

}  // namespace

BlockDecoder::BlockDecoder()
    : pieces_(fmt::kMaxCompressedBlock), history_(kHistorySize), inflater_(std::make_unique<inflate_state>()) {}

BlockDecoder::~BlockDecoder() = default;

// Needed before a folder's first block, so that no history or half block of another folder is
// carried over. Calling it between the two parts of a split block would lose the first.
void BlockDecoder::StartFolder(TCOMP compression) {
    compression_ = compression;
    pending_ = 0;
    historySize_ = 0;
}

void BlockDecoder::Remember(const unsigned char* data, std::size_t size) {
    if (size >= kHistorySize) {
        std::memcpy(history_.data(), data + size - kHistorySize, kHistorySize);
        historySize_ = kHistorySize;
        return;
    }
    // The history lies oldest first from the start of the buffer. With 32,768 bytes held and
    // 10,000 new ones, keep is 22,768: the newest of the old bytes move to the front, by memmove
    // because the ranges overlap, and the new ones follow.
    std::size_t keep = std::min(historySize_, kHistorySize - size);
    std::memmove(history_.data(), history_.data() + historySize_ - keep, keep);
    std::memcpy(history_.data() + keep, data, size);
    historySize_ = keep + size;
}

ReadOutcome BlockDecoder::CheckHeader(const Block& block) const {
    auto refuse = [&block](const std::string& what) {
        return ReadOutcome(FDIERROR_CORRUPT_CABINET, Words("block ", block.number, ": ", what));
    };
    // A stored checksum of 0 means none was computed.
    if (block.checksum != 0 &&
        block.checksum != fmt::DataBlockChecksum(block.data, block.size, static_cast<std::uint16_t>(block.size),
                                                 block.uncompressedSize))
        return refuse("checksum mismatch");
    // A declared size of 0 marks the first part of a split block, and only a cabinet's last block
    // can continue in the next one.
    if (block.uncompressedSize == 0 && !block.lastInCabinet)
        return refuse("split in two before the folder's last block");
    return ReadOutcome::Done();
}

ReadOutcome BlockDecoder::Decode(const Block& block, unsigned char* output, const unsigned char*& data,
                                 std::size_t& size) {
    // Each part of a split block has its own checksum, so it is checked before the parts are
    // joined.
    ReadOutcome checked = CheckHeader(block);
    if (checked.Failed())
        return checked;

    const unsigned char* input = block.data;
    std::size_t inputSize = block.size;
    // True for a first part and for the part that completes it. Parts of 20,000 and 5,000 bytes
    // bring pending_ to 25,000, and the second header gives the unpacked size of the whole.
    if (block.uncompressedSize == 0 || pending_ > 0) {
        // The reader has checked that both pieces fit.
        std::memcpy(pieces_.data() + pending_, block.data, block.size);
        pending_ += block.size;
        if (block.uncompressedSize == 0) {
            // The first part of a block whose rest opens the next cabinet.
            size = 0;
            data = output;
            return ReadOutcome::Done();
        }
        input = pieces_.data();
        inputSize = pending_;
        // Cleared before decoding, so a joined block that fails does not stick to the next one.
        pending_ = 0;
    }
    ReadOutcome outcome =
        DecodeWhole(block, compression_, input, inputSize, output, data, size, historySize_, nullptr);
    // Stored blocks do not refer back and need no history; a failed block leaves the history as it
    // was.
    if (!outcome.Failed() && compression_ != tcompTYPE_NONE)
        Remember(data, size);
    return outcome;
}

ReadOutcome BlockDecoder::DecodeAlone(const Block& block, TCOMP compression, unsigned char* output,
                                      const unsigned char*& data, std::size_t& size, bool& needsHistory) {
    needsHistory = false;
    ReadOutcome checked = CheckHeader(block);
    if (checked.Failed())
        return checked;
    // The history size is 0 whatever history_ holds, and neither history_ nor pending_ is changed,
    // so a folder that Decode is working through is not disturbed.
    return DecodeWhole(block, compression, block.data, block.size, output, data, size, 0, &needsHistory);
}

ReadOutcome BlockDecoder::DecodeWhole(const Block& block, TCOMP compression, const unsigned char* input,
                                      std::size_t inputSize, unsigned char* output, const unsigned char*& data,
                                      std::size_t& size, std::size_t historySize, bool* needsHistory) {
    auto refuse = [&block](FDIERROR code, const std::string& what) {
        return ReadOutcome(code, Words("block ", block.number, ": ", what));
    };
    if (compression == tcompTYPE_NONE) {
        if (inputSize != block.uncompressedSize)
            return refuse(FDIERROR_CORRUPT_CABINET,
                          Words("stored block holds ", inputSize, " bytes, its header says ", block.uncompressedSize));
        // A joined block lies in the pieces' buffer, which is the next split
        // block's: it is handed out from output instead.
        if (input != block.data) {
            std::memcpy(output, input, inputSize);
            input = output;
        }
        // Not copied: the result points into the block's own bytes and is good only as long as
        // they are.
        data = input;
        size = inputSize;
        return ReadOutcome::Done();
    }

    // The length is tested first, so that the signature bytes are there to be read.
    if (inputSize < fmt::kMsZipSignatureSize || input[0] != 'C' || input[1] != 'K')
        return refuse(FDIERROR_MDI_FAIL, "no CK signature");
    ReadOutcome outcome = Inflate(block, input + fmt::kMsZipSignatureSize, inputSize - fmt::kMsZipSignatureSize,
                                  output, historySize, needsHistory);
    if (outcome.Failed())
        return outcome;
    // Also reached when Inflate has set needsHistory and left output incomplete, so the flag must
    // be looked at before the data is used.
    data = output;
    size = block.uncompressedSize;
    return ReadOutcome::Done();
}

ReadOutcome BlockDecoder::Inflate(const Block& block, const unsigned char* input, std::size_t inputSize,
                                  unsigned char* output, std::size_t historySize, bool* needsHistory) {
    auto refuse = [&block](const std::string& what) {
        return ReadOutcome(FDIERROR_MDI_FAIL, Words("block ", block.number, ": ", what));
    };
    inflate_state& state = *inflater_;
    // Each block is a deflate stream of its own, so the inflater starts afresh and only the
    // history, set after the reset, links it to earlier blocks.
    isal_inflate_init(&state);
    if (historySize > 0 &&
        isal_inflate_set_dict(&state, history_.data(), static_cast<std::uint32_t>(historySize)) != COMP_OK)
        return refuse("the inflater cannot be reset");
    state.next_in = const_cast<unsigned char*>(input);
    state.avail_in = static_cast<std::uint32_t>(inputSize);
    // One byte of room past the declared size: a block that would inflate
    // further fills it and is refused, and one that ends exactly there has
    // room to read its end.
    state.next_out = output;
    // The caller's output must therefore hold one byte more than the declared size, 32,769 for a
    // block of 32,768.
    state.avail_out = block.uncompressedSize + 1u;
    const int inflated = isal_inflate(&state);
    // The bits are read alike with history or without, so a block decoded
    // alone meets any other damage just as it would with history.
    if (inflated == ISAL_INVALID_LOOKBACK && needsHistory) {
        *needsHistory = true;
        return ReadOutcome::Done();
    }
    if (inflated < 0)
        return refuse(Words("deflate data damaged (", InflateError(inflated), ")"));
    const bool ended = state.block_state == ISAL_BLOCK_FINISH;
    // For a declared size of 100, the 101st byte is enough to refuse the block, whether or not the
    // stream has ended.
    if (state.total_out > block.uncompressedSize || (!ended && state.avail_out == 0))
        return refuse(Words("inflates past its declared ", block.uncompressedSize, " bytes"));
    // What is left has come out short: the input ran out before the stream's end, or the stream
    // ended early, say at 90 of 100 bytes.
    if (!ended || state.total_out != block.uncompressedSize)
        return refuse(Words("inflates to ", state.total_out, " bytes, its header says ", block.uncompressedSize));
    return ReadOutcome::Done();
}

}  // namespace platform::cabinet
