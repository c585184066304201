// Which blocks the writer stores without searching them for repeats: only
// those a compressor could not shrink, however evenly their bytes spread.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cabinet/already_compressed.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Noise(std::size_t size, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so the blocks are the same on
    // every run and platform.
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}

Bytes Repeated(const Bytes& part, int times) {
    Bytes bytes;
    for (int i = 0; i < times; ++i)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

Bytes Text(std::size_t size) {
    const std::string words = "Subject: quarterly report\r\nPlease find the figures attached before Monday.\r\n";
    Bytes bytes;
    while (bytes.size() < size)
        bytes.insert(bytes.end(), words.begin(), words.end());
    // Whole phrases are added until there is enough, so the end is cut back to the exact size.
    bytes.resize(size);
    return bytes;
}

}  // namespace

TEST(AlreadyCompressed, OnlyBlocksThatCannotShrinkAreTold) {
    struct Case {
        const char* what;
        Bytes block;
        bool held;
    };
    // Only the first block is held. The second is 4 times 8192 bytes of noise, as long as the
    // others, and shows that an even spread of byte values is not enough.
    const std::vector<Case> cases = {
        {"noise", Noise(32768, 1), true},
        {"noise repeated: evenly spread bytes, but repeats", Repeated(Noise(8192, 3), 4), false},
        {"noise with a run of zeros", [] {
             Bytes bytes = Noise(32768, 4);
             // 800 of the 32768 bytes become zero, so a short stretch that can shrink is enough to
             // change the answer.
             std::fill(bytes.begin() + 1000, bytes.begin() + 1800, 0);
             return bytes;
         }(), false},
        {"text", Text(32768), false},
        {"zeros", Bytes(32768, 0), false},
    };
    // One object judges all blocks in turn, so an answer must not depend on the block before.
    platform::cabinet::AlreadyCompressedTest test;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test.Holds(c.block.data(), c.block.size()), c.held);
    }
    EXPECT_FALSE(test.Holds(nullptr, 0));
}
