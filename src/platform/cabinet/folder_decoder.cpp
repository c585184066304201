#include "platform/cabinet/folder_decoder.h"

#include <algorithm>
#include <cstring>

#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet {

namespace fmt = cabinet_format;

namespace {

constexpr std::size_t kHistorySize = 32768;

}  // namespace

FolderDecoder::FolderDecoder()
    : input_(fmt::kMaxCompressedBlock), output_(fmt::kMaxUncompressedBlock), history_(kHistorySize)
{
    streamReady_ = inflateInit2(&stream_, -15) == Z_OK;
}

FolderDecoder::~FolderDecoder()
{
    if (streamReady_)
        inflateEnd(&stream_);
}

ReadOutcome FolderDecoder::Start(const ReaderIo& io, const Span& span, TCOMP compression)
{
    compression_ = compression & tcompMASK_TYPE;
    if (compression_ != tcompTYPE_NONE && compression_ != tcompTYPE_MSZIP)
        return ReadOutcome(FDIERROR_BAD_COMPR_TYPE, Words("compression type ", compression_, " is not supported"));
    if (!streamReady_)
        return ReadOutcome(FDIERROR_ALLOC_FAIL, "no memory for the inflater");
    historySize_ = 0;
    pending_ = 0;
    blockNumber_ = 0;
    return Continue(io, span);
}

ReadOutcome FolderDecoder::Continue(const ReaderIo& io, const Span& span)
{
    span_ = span;
    nextOffset_ = span.dataOffset;
    blocksLeft_ = span.blockCount;
    if (blocksLeft_ > 0 && !io.SeekTo(span.handle, nextOffset_))
        return ReadOutcome(FDIERROR_CORRUPT_CABINET, Words("block ", blockNumber_, ": cannot seek to it"));
    return ReadOutcome::Done();
}

void FolderDecoder::Remember(const unsigned char* data, std::size_t size)
{
    if (size >= kHistorySize) {
        std::memcpy(history_.data(), data + size - kHistorySize, kHistorySize);
        historySize_ = kHistorySize;
        return;
    }
    std::size_t keep = std::min(historySize_, kHistorySize - size);
    std::memmove(history_.data(), history_.data() + historySize_ - keep, keep);
    std::memcpy(history_.data() + keep, data, size);
    historySize_ = keep + size;
}

ReadOutcome FolderDecoder::NextBlock(const ReaderIo& io, const unsigned char*& data, std::size_t& size)
{
    const std::uint32_t number = blockNumber_;
    auto refuse = [number](FDIERROR code, const std::string& what) {
        return ReadOutcome(code, Words("block ", number, ": ", what));
    };
    if (blocksLeft_ == 0)
        return refuse(FDIERROR_CORRUPT_CABINET, "past the folder's last block");
    unsigned char header[fmt::kDataHeaderSize + fmt::kMaxDataReserve];
    std::size_t headerSize = fmt::kDataHeaderSize + span_.dataReserve;
    if (nextOffset_ + headerSize > span_.cabinetSize || !io.ReadExact(span_.handle, header, headerSize))
        return refuse(FDIERROR_CORRUPT_CABINET, "header past the cabinet's end");
    std::uint32_t checksum = fmt::ReadU32(header);
    std::uint16_t compressedSize = fmt::ReadU16(header + 4);
    std::uint16_t uncompressedSize = fmt::ReadU16(header + 6);
    if (pending_ + compressedSize > input_.size())
        return refuse(FDIERROR_CORRUPT_CABINET, Words("compressed size ", pending_ + compressedSize,
                                                      " is larger than ", input_.size()));
    if (uncompressedSize > fmt::kMaxUncompressedBlock)
        return refuse(FDIERROR_CORRUPT_CABINET, Words("uncompressed size ", uncompressedSize, " is larger than ",
                                                      fmt::kMaxUncompressedBlock));
    unsigned char* piece = input_.data() + pending_;
    if (nextOffset_ + headerSize + compressedSize > span_.cabinetSize || !io.ReadExact(span_.handle, piece, compressedSize))
        return refuse(FDIERROR_CORRUPT_CABINET, "data past the cabinet's end");
    // A stored checksum of 0 means none was computed.
    if (checksum != 0 &&
        checksum != fmt::DataBlockChecksum(piece, compressedSize, compressedSize, uncompressedSize))
        return refuse(FDIERROR_CORRUPT_CABINET, "checksum mismatch");
    nextOffset_ += headerSize + compressedSize;
    --blocksLeft_;

    std::size_t blockSize = pending_ + compressedSize;
    if (uncompressedSize == 0) {
        // The first part of a block whose rest opens the next cabinet.
        if (blocksLeft_ != 0)
            return refuse(FDIERROR_CORRUPT_CABINET, "split in two before the folder's last block");
        pending_ = blockSize;
        size = 0;
        data = output_.data();
        return ReadOutcome::Done();
    }
    pending_ = 0;
    ++blockNumber_;

    if (compression_ == tcompTYPE_NONE) {
        if (blockSize != uncompressedSize)
            return refuse(FDIERROR_CORRUPT_CABINET, Words("stored block holds ", blockSize, " bytes, its header says ",
                                                          uncompressedSize));
        data = input_.data();
        size = blockSize;
        return ReadOutcome::Done();
    }

    if (blockSize < 2 || input_[0] != 'C' || input_[1] != 'K')
        return refuse(FDIERROR_MDI_FAIL, "no CK signature");
    if (inflateReset(&stream_) != Z_OK ||
        (historySize_ > 0 &&
         inflateSetDictionary(&stream_, history_.data(), static_cast<uInt>(historySize_)) != Z_OK))
        return refuse(FDIERROR_MDI_FAIL, "the inflater cannot be reset");
    stream_.next_in = input_.data() + 2;
    stream_.avail_in = static_cast<uInt>(blockSize - 2);
    stream_.next_out = output_.data();
    stream_.avail_out = uncompressedSize;
    // A block that would inflate past its declared size stops short of its
    // end and is refused here.
    const int inflated = inflate(&stream_, Z_FINISH);
    if (inflated == Z_DATA_ERROR || inflated == Z_NEED_DICT)
        return refuse(FDIERROR_MDI_FAIL, Words("deflate data damaged (", stream_.msg ? stream_.msg : "no detail", ")"));
    if (inflated != Z_STREAM_END && stream_.avail_out == 0)
        return refuse(FDIERROR_MDI_FAIL, Words("inflates past its declared ", uncompressedSize, " bytes"));
    if (inflated != Z_STREAM_END || stream_.total_out != uncompressedSize)
        return refuse(FDIERROR_MDI_FAIL, Words("inflates to ", stream_.total_out, " bytes, its header says ",
                                               uncompressedSize));
    Remember(output_.data(), uncompressedSize);
    data = output_.data();
    size = uncompressedSize;
    return ReadOutcome::Done();
}

}  // namespace platform::cabinet
