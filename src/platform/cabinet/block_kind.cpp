#include "platform/cabinet/block_kind.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet {

namespace {

// Every fourth byte is enough to see how the bytes are spread.
constexpr std::size_t kSampleStride = 4;
// Bits per byte of the sample above which a block is tried; random data
// reads a little under 8 in a sample of 8,192 bytes.
constexpr double kSpreadBits = 7.9;
// Share of printable characters from which a block counts as text.
constexpr double kTextShare = 0.9;
constexpr int kQuickLevel = 1;

bool IsPrintable(std::size_t byte) {
    return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r';
}

}  // namespace

BlockKindTest::BlockKindTest()
    : stream_{}, levelBuffer_(ISAL_DEF_LVL1_DEFAULT), output_(cabinet_format::kMaxUncompressedBlock) {}

BlockKind BlockKindTest::Of(const unsigned char* data, std::size_t size) {
    std::array<std::uint32_t, 256> counts{};
    std::size_t sampled = 0;
    for (std::size_t at = 0; at < size; at += kSampleStride, ++sampled)
        ++counts[data[at]];
    if (sampled == 0)
        return BlockKind::Other;
    double bits = 0;
    std::size_t printable = 0;
    for (std::size_t byte = 0; byte < counts.size(); ++byte) {
        if (counts[byte] == 0)
            continue;
        const double share = static_cast<double>(counts[byte]) / static_cast<double>(sampled);
        bits -= share * std::log2(share);
        if (IsPrintable(byte))
            printable += counts[byte];
    }
    if (static_cast<double>(printable) >= kTextShare * static_cast<double>(sampled))
        return BlockKind::Text;
    if (bits >= kSpreadBits && ShrinksLittle(data, size))
        return BlockKind::AlreadyCompressed;
    return BlockKind::Other;
}

bool BlockKindTest::ShrinksLittle(const unsigned char* data, std::size_t size) {
    isal_deflate_stateless_init(&stream_);
    stream_.level = kQuickLevel;
    stream_.level_buf = levelBuffer_.data();
    stream_.level_buf_size = static_cast<std::uint32_t>(levelBuffer_.size());
    stream_.end_of_stream = 1;
    stream_.flush = NO_FLUSH;
    stream_.next_in = const_cast<unsigned char*>(data);
    stream_.avail_in = static_cast<std::uint32_t>(size);
    // Room for just under 99 %: a block that does not fit gains too little.
    stream_.next_out = output_.data();
    stream_.avail_out = static_cast<std::uint32_t>(size - size / 100);
    return isal_deflate_stateless(&stream_) != COMP_OK;
}

}  // namespace platform::cabinet
