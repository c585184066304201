#include "platform/cabinet/already_compressed.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/cabinet/cabinet_format.h"

namespace platform::cabinet {

namespace {

// Every fourth byte is enough to see how evenly the bytes are spread.
constexpr std::size_t kSampleStride = 4;
// Bits per byte of the sample above which a block is tried; random data
// reads a little under 8 in a sample of 8,192 bytes.
constexpr double kSpreadBits = 7.9;
constexpr int kQuickLevel = 1;

double SampleBitsPerByte(const unsigned char* data, std::size_t size) {
    std::array<std::uint32_t, 256> counts{};
    std::size_t sampled = 0;
    for (std::size_t at = 0; at < size; at += kSampleStride, ++sampled)
        ++counts[data[at]];
    double bits = 0;
    for (std::uint32_t count : counts) {
        if (count == 0)
            continue;
        const double share = static_cast<double>(count) / static_cast<double>(sampled);
        bits -= share * std::log2(share);
    }
    return bits;
}

}  // namespace

AlreadyCompressedTest::AlreadyCompressedTest()
    : stream_{}, levelBuffer_(ISAL_DEF_LVL1_DEFAULT), output_(cabinet_format::kMaxUncompressedBlock) {}

bool AlreadyCompressedTest::Holds(const unsigned char* data, std::size_t size) {
    if (size == 0 || SampleBitsPerByte(data, size) < kSpreadBits)
        return false;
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
