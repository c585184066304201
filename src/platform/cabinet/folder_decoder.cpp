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

FDIERROR FolderDecoder::Start(const ReaderIo& io, const Span& span, TCOMP compression)
{
    compression_ = compression & tcompMASK_TYPE;
    if (compression_ != tcompTYPE_NONE && compression_ != tcompTYPE_MSZIP)
        return FDIERROR_BAD_COMPR_TYPE;
    if (!streamReady_)
        return FDIERROR_ALLOC_FAIL;
    historySize_ = 0;
    pending_ = 0;
    return Continue(io, span);
}

FDIERROR FolderDecoder::Continue(const ReaderIo& io, const Span& span)
{
    span_ = span;
    nextOffset_ = span.dataOffset;
    blocksLeft_ = span.blockCount;
    if (blocksLeft_ > 0 && !io.SeekTo(span.handle, nextOffset_))
        return FDIERROR_CORRUPT_CABINET;
    return FDIERROR_NONE;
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

FDIERROR FolderDecoder::NextBlock(const ReaderIo& io, const unsigned char*& data, std::size_t& size)
{
    if (blocksLeft_ == 0)
        return FDIERROR_CORRUPT_CABINET;
    unsigned char header[fmt::kDataHeaderSize + fmt::kMaxDataReserve];
    std::size_t headerSize = fmt::kDataHeaderSize + span_.dataReserve;
    if (nextOffset_ + headerSize > span_.cabinetSize || !io.ReadExact(span_.handle, header, headerSize))
        return FDIERROR_CORRUPT_CABINET;
    std::uint32_t checksum = fmt::ReadU32(header);
    std::uint16_t compressedSize = fmt::ReadU16(header + 4);
    std::uint16_t uncompressedSize = fmt::ReadU16(header + 6);
    if (pending_ + compressedSize > input_.size() || uncompressedSize > fmt::kMaxUncompressedBlock ||
        nextOffset_ + headerSize + compressedSize > span_.cabinetSize)
        return FDIERROR_CORRUPT_CABINET;
    unsigned char* piece = input_.data() + pending_;
    if (!io.ReadExact(span_.handle, piece, compressedSize))
        return FDIERROR_CORRUPT_CABINET;
    // A stored checksum of 0 means none was computed.
    if (checksum != 0 &&
        checksum != fmt::DataBlockChecksum(piece, compressedSize, compressedSize, uncompressedSize))
        return FDIERROR_CORRUPT_CABINET;
    nextOffset_ += headerSize + compressedSize;
    --blocksLeft_;

    std::size_t blockSize = pending_ + compressedSize;
    if (uncompressedSize == 0) {
        // The first part of a block whose rest opens the next cabinet.
        if (blocksLeft_ != 0)
            return FDIERROR_CORRUPT_CABINET;
        pending_ = blockSize;
        size = 0;
        data = output_.data();
        return FDIERROR_NONE;
    }
    pending_ = 0;

    if (compression_ == tcompTYPE_NONE) {
        if (blockSize != uncompressedSize)
            return FDIERROR_CORRUPT_CABINET;
        data = input_.data();
        size = blockSize;
        return FDIERROR_NONE;
    }

    if (blockSize < 2 || input_[0] != 'C' || input_[1] != 'K')
        return FDIERROR_MDI_FAIL;
    if (inflateReset(&stream_) != Z_OK)
        return FDIERROR_MDI_FAIL;
    if (historySize_ > 0 &&
        inflateSetDictionary(&stream_, history_.data(), static_cast<uInt>(historySize_)) != Z_OK)
        return FDIERROR_MDI_FAIL;
    stream_.next_in = input_.data() + 2;
    stream_.avail_in = static_cast<uInt>(blockSize - 2);
    stream_.next_out = output_.data();
    stream_.avail_out = uncompressedSize;
    // A block that would inflate past its declared size stops short of its
    // end and is refused here.
    if (inflate(&stream_, Z_FINISH) != Z_STREAM_END || stream_.total_out != uncompressedSize)
        return FDIERROR_MDI_FAIL;
    Remember(output_.data(), uncompressedSize);
    data = output_.data();
    size = uncompressedSize;
    return FDIERROR_NONE;
}

}  // namespace platform::cabinet
