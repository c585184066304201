// What the writer takes blocks for: stored without a search for repeats only
// when a compressor could not shrink them, however evenly their bytes spread.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cabinet/block_kind.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The seed is fixed and the standard defines the sequence of mt19937, so a given seed yields the
// same bytes in every run.
Bytes Noise(std::size_t size, unsigned seed) {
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
    // Whole sentences are added until the size is reached or passed, and the surplus is cut off
    // here.
    bytes.resize(size);
    return bytes;
}

Bytes Program(std::size_t size) {
    // Instructions and tables: few bytes printable, many repeats.
    const Bytes part = {0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC, 0x10, 0x89, 0x7D, 0xFC, 0x8B, 0x45, 0xFC,
                        0x0F, 0xAF, 0xC0, 0xC9, 0xC3, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF};
    Bytes bytes;
    // A counter byte follows each copy of the 28 bytes, so neighbouring copies differ in one
    // place. The data repeats exactly only after 256 copies of 29 bytes, which is 7424 bytes.
    for (unsigned i = 0; bytes.size() < size; ++i) {
        bytes.insert(bytes.end(), part.begin(), part.end());
        bytes.push_back(static_cast<unsigned char>(i));
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

TEST(BlockKind, OnlyBlocksThatCannotShrinkAreTakenForCompressedData) {
    using platform::cabinet::BlockKind;
    struct Case {
        const char* what;
        Bytes block;
        BlockKind kind;
    };
    // Four copies of 8192 bytes fill a block of 32768 whose bytes spread as evenly as in plain
    // noise. Counting bytes cannot tell the two apart; only finding the repeat 8192 bytes back
    // can.
    const std::vector<Case> cases = {
        {"noise", Noise(32768, 1), BlockKind::AlreadyCompressed},
        {"noise repeated: evenly spread bytes, but repeats", Repeated(Noise(8192, 3), 4), BlockKind::Other},
        {"noise with a run of zeros", [] {
             Bytes bytes = Noise(32768, 4);
             // The 800 zeros are about one byte in forty of the block, and even that short run
             // must keep it from being taken for compressed data.
             std::fill(bytes.begin() + 1000, bytes.begin() + 1800, 0);
             return bytes;
         }(), BlockKind::Other},
        {"text", Text(32768), BlockKind::Text},
        {"program", Program(32768), BlockKind::Other},
        {"zeros", Bytes(32768, 0), BlockKind::Other},
    };
    // One object judges all the blocks in turn, so nothing it keeps from one block may colour the
    // answer for the next.
    platform::cabinet::BlockKindTest test;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test.Of(c.block.data(), c.block.size()), c.kind);
    }
    // An empty block may come with a null pointer and counts as Other.
    EXPECT_EQ(test.Of(nullptr, 0), BlockKind::Other);
}
