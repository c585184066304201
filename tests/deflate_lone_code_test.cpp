// Finding Huffman blocks whose codes cabextract refuses, in streams of
// several blocks as libdeflate writes them.

#include <gtest/gtest.h>

#include <libdeflate.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/cabinet/deflate_lone_code.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Deflate(const std::string& data) {
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(7), libdeflate_free_compressor);
    Bytes out(data.size() + 1024);
    out.resize(libdeflate_deflate_compress(compressor.get(), data.data(), data.size(), out.data(), out.size()));
    EXPECT_FALSE(out.empty());
    return out;
}

// Words, then noise, then words again: libdeflate ends a block where the
// kind of data changes.
std::string Mixed(unsigned seed) {
    std::mt19937 random(seed);
    static const char* words[] = {"inbox ", "sent ", "drafts ", "outbox ", "deleted\r\n", "report ", "meeting "};
    std::string text;
    while (text.size() < 12'000)
        text += words[random() % 7];
    while (text.size() < 22'000)
        text += static_cast<char>(random());
    while (text.size() < 32'768)
        text += words[random() % 7];
    return text.substr(0, 32'768);
}

bool LastOfStream(const Bytes& stream) {
    return (stream[0] & 1) != 0;
}

}  // namespace

TEST(DeflateLoneCode, StreamsOfSeveralBlocksAreWalkedToTheirEnd) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const Bytes stream = Deflate(Mixed(seed));
        ASSERT_FALSE(LastOfStream(stream));  // more than one block to walk
        EXPECT_FALSE(platform::cabinet::HasLoneCodeword(stream.data(), stream.size()));
    }
}

TEST(DeflateLoneCode, AHuffmanBlockWithoutMatchesIsFoundAfterOthers) {
    // No repeat in it: libdeflate gives it no distance codeword.
    const Bytes literals = Deflate("attached report before our meeting tomorrow morning.\r\n");
    ASSERT_TRUE(LastOfStream(literals));
    ASSERT_EQ((literals[0] >> 1) & 3, 2);  // dynamic Huffman
    EXPECT_TRUE(platform::cabinet::HasLoneCodeword(literals.data(), literals.size()));

    // The same block behind a stored one, which must be stepped over.
    Bytes stream = {0x00, 3, 0, 0xFC, 0xFF, 'a', 'b', 'c'};
    stream.insert(stream.end(), literals.begin(), literals.end());
    EXPECT_TRUE(platform::cabinet::HasLoneCodeword(stream.data(), stream.size()));
    const Bytes clean = Deflate(std::string(2000, 'x') + "yz");
    Bytes behindStored = {0x00, 3, 0, 0xFC, 0xFF, 'a', 'b', 'c'};
    behindStored.insert(behindStored.end(), clean.begin(), clean.end());
    EXPECT_FALSE(platform::cabinet::HasLoneCodeword(behindStored.data(), behindStored.size()));
}
