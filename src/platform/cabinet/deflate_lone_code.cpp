/*
 * Walks a deflate stream block by block, keeping no decompressed output, to find a dynamic block
 * whose literal/length or distance code has fewer than two codewords. BitReader hands out bits,
 * Build turns code lengths into a decodable Code, and ReadCodes and SkipSymbols use both to get
 * past one block to the header of the next. All share one BitReader, so each step must consume
 * exactly its own bits. Whatever cannot be parsed gets the same answer as a lone codeword: true.
 */
#include "platform/cabinet/deflate_lone_code.h"

#include <array>
#include <cstdint>

namespace platform::cabinet {

namespace {

constexpr int kMaxBits = 15;
constexpr int kEndOfBlock = 256;

class BitReader {
public:
    BitReader(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    // The next count bits, first bit lowest; false past the stream's end.
    bool Take(int count, unsigned& value) {
        // With count at most 16, held_ peaks at 23 bits, which fits bits_. Fewer than 8 bits stay
        // held afterwards, and SkipBytes relies on that.
        while (held_ < count) {
            if (at_ == size_)
                return false;
            bits_ |= std::uint32_t{data_[at_++]} << held_;
            held_ += 8;
        }
        value = bits_ & ((1u << count) - 1u);
        bits_ >>= count;
        held_ -= count;
        return true;
    }

    // Skips to the next byte, then over count whole bytes.
    bool SkipBytes(std::size_t count) {
        // What is held is only the rest of the current byte, so dropping it aligns the reader
        // without losing a whole byte.
        bits_ = 0;
        held_ = 0;
        if (size_ - at_ < count)
            return false;
        at_ += count;
        return true;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::uint32_t bits_ = 0;
    int held_ = 0;
};

// A canonical Huffman code as counts per length and symbols in code order.
struct Code {
    std::array<std::uint16_t, kMaxBits + 1> count{};
    std::array<std::uint16_t, 288> symbol{};
    int used = 0;  // symbols with a codeword
};

// Lengths must not exceed kMaxBits, and 0 means the symbol has no codeword. Lengths {2, 1, 2} give
// count[1] = 1, count[2] = 2, symbol = {1, 0, 2} and used = 3.
Code Build(const std::uint8_t* lengths, int symbols) {
    Code code;
    for (int s = 0; s < symbols; ++s)
        ++code.count[lengths[s]];
    code.used = symbols - code.count[0];
    std::array<std::uint16_t, kMaxBits + 2> offset{};
    for (int length = 1; length <= kMaxBits; ++length)
        offset[length + 1] = offset[length] + code.count[length];
    for (int s = 0; s < symbols; ++s)
        if (lengths[s] != 0)
            code.symbol[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
    return code;
}

// One symbol, bit by bit; -1 when the bits match no codeword.
int Decode(BitReader& bits, const Code& code) {
    // first is the lowest codeword of the current length and index the place of its symbol. With
    // lengths {2, 1, 2}, bits 1, 1 miss at length 1, leaving first = 2 and index = 1; then value =
    // 3 gives symbol[1 + 1], which is 2.
    int value = 0, first = 0, index = 0;
    for (int length = 1; length <= kMaxBits; ++length) {
        unsigned bit = 0;
        if (!bits.Take(1, bit))
            return -1;
        value |= static_cast<int>(bit);
        const int count = code.count[length];
        if (value - count < first)
            return code.symbol[index + (value - first)];
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return -1;
}

constexpr std::array<std::uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Walks a block's symbols up to its end.
bool SkipSymbols(BitReader& bits, const Code& lengths, const Code& distances) {
    for (;;) {
        const int symbol = Decode(bits, lengths);
        // The fixed code also has codewords for 286 and 287, which would index past kLengthExtra.
        if (symbol < 0 || symbol > 285)
            return false;
        if (symbol == kEndOfBlock)
            return true;
        if (symbol < kEndOfBlock)
            continue;
        // The extra bits are read only to move past them; match lengths and distances are never
        // worked out.
        unsigned extra = 0;
        if (!bits.Take(kLengthExtra[symbol - 257], extra))
            return false;
        const int distance = Decode(bits, distances);
        if (distance < 0 || distance >= 30 || !bits.Take(kDistanceExtra[distance], extra))
            return false;
    }
}

// Reads a dynamic block's codes; false when they cannot be read.
bool ReadCodes(BitReader& bits, Code& lengths, Code& distances) {
    static constexpr std::array<std::uint8_t, 19> kOrder = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    unsigned lengthCount = 0, distanceCount = 0, codeLengthCount = 0;
    if (!bits.Take(5, lengthCount) || !bits.Take(5, distanceCount) || !bits.Take(4, codeLengthCount))
        return false;
    lengthCount += 257;
    distanceCount += 1;
    codeLengthCount += 4;
    std::array<std::uint8_t, 19> codeLengths{};
    for (unsigned i = 0; i < codeLengthCount; ++i) {
        unsigned length = 0;
        if (!bits.Take(3, length))
            return false;
        codeLengths[kOrder[i]] = static_cast<std::uint8_t>(length);
    }
    const Code codeLengthCode = Build(codeLengths.data(), 19);
    // The largest counts, 288 and 32, fill this exactly. Both sets of lengths are read as one run,
    // so a repeat may cross from the first into the second.
    std::array<std::uint8_t, 320> all{};
    for (unsigned at = 0; at < lengthCount + distanceCount;) {
        const int symbol = Decode(bits, codeLengthCode);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            all[at++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        unsigned repeat = 0;
        std::uint8_t value = 0;
        if (symbol == 16) {
            if (at == 0 || !bits.Take(2, repeat))
                return false;
            value = all[at - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!bits.Take(3, repeat))
                return false;
            repeat += 3;
        } else {
            if (!bits.Take(7, repeat))
                return false;
            repeat += 11;
        }
        // Checked before the copy, so a repeat can't write beyond the announced lengths.
        if (at + repeat > lengthCount + distanceCount)
            return false;
        while (repeat-- > 0)
            all[at++] = value;
    }
    lengths = Build(all.data(), static_cast<int>(lengthCount));
    distances = Build(all.data() + lengthCount, static_cast<int>(distanceCount));
    return true;
}

}  // namespace

bool HasLoneCodeword(const unsigned char* stream, std::size_t size) {
    BitReader bits(stream, size);
    for (;;) {
        unsigned last = 0, type = 0;
        if (!bits.Take(1, last) || !bits.Take(2, type))
            return true;
        if (type == 0) {
            unsigned length = 0, complement = 0;
            // SkipBytes(0) drops the bits left after the 3-bit header, as the length fields start
            // on a byte boundary. The two 16-bit reads then leave nothing held, so
            // SkipBytes(length) starts right at the data.
            if (!bits.SkipBytes(0) || !bits.Take(16, length) || !bits.Take(16, complement) ||
                (length ^ complement) != 0xFFFF || !bits.SkipBytes(length))
                return true;
        } else if (type == 1) {
            // The fixed codes have many codewords, so such a block is walked only to reach the one
            // after it.
            if (last)
                return false;
            std::array<std::uint8_t, 320> fixed{};
            for (int s = 0; s < 288; ++s)
                fixed[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            for (int s = 0; s < 30; ++s)
                fixed[288 + s] = 5;
            if (!SkipSymbols(bits, Build(fixed.data(), 288), Build(fixed.data() + 288, 30)))
                return true;
        } else if (type == 2) {
            Code lengths, distances;
            // A code with no codeword at all counts too, as in a block of literals alone that
            // gives no distance a length.
            if (!ReadCodes(bits, lengths, distances) || lengths.used < 2 || distances.used < 2)
                return true;
            // The last block's symbols aren't walked, so damage there goes unnoticed; only its
            // codes matter.
            if (!last && !SkipSymbols(bits, lengths, distances))
                return true;
        } else {
            return true;
        }
        if (last)
            return false;
    }
}

}  // namespace platform::cabinet
