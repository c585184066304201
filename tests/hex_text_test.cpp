/*
 * Checks the conversion between bytes and hexadecimal text in both directions. One table of byte
 * strings is written in upper and lower case and read back from both, malformed texts must give no
 * value at all, and single digits must survive the way to a character and back to their value.
 */
#include "platform/hex_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(HexText, WritesTwoDigitsPerByteInTheCaseAsked) {
    struct Case {
        std::string bytes;
        const char* upper;
        const char* lower;
    };
    // Strings that hold a zero byte are built with an explicit length, since a plain literal would
    // end at the zero.
    const Case cases[] = {
        {"", "", ""},
        {std::string(1, '\0'), "00", "00"},
        {std::string("\x7B\x00\xFF", 3), "7B00FF", "7b00ff"},
        {"\x01\x23\x45\x67\x89\xAB\xCD\xEF", "0123456789ABCDEF", "0123456789abcdef"},
        {"\xA0\x0A", "A00A", "a00a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::HexText(c.bytes), c.upper);
        EXPECT_EQ(platform::HexText(c.bytes, platform::HexCase::Upper), c.upper);
        EXPECT_EQ(platform::HexText(c.bytes, platform::HexCase::Lower), c.lower);
        EXPECT_EQ(platform::BytesFromHexText(c.upper), c.bytes) << c.upper;
        EXPECT_EQ(platform::BytesFromHexText(c.lower), c.bytes) << c.lower;
    }
}

TEST(HexText, ReadsOnlyWholePairsOfDigits) {
    // The characters '/', ':', '@' and '`' stand right beside the ranges 0-9, A-F and a-f, so a
    // range check that is off by one fails here. "7B 0" has an even length, so it is the space
    // that must be refused.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"7b00Ff", std::string("\x7B\x00\xFF", 3)},
        {"7", std::nullopt},
        {"7B0", std::nullopt},
        {"7G", std::nullopt},
        {"G7", std::nullopt},
        {"7B 0", std::nullopt},
        {"-1", std::nullopt},
        {"0x", std::nullopt},
        {"@0", std::nullopt},
        {"`0", std::nullopt},
        {"/0", std::nullopt},
        {":0", std::nullopt},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(platform::BytesFromHexText(text), bytes) << text;
}

TEST(HexText, DigitsAndTheirValues) {
    for (unsigned value = 0; value < 16; ++value) {
        EXPECT_EQ(platform::HexDigitValue(platform::HexDigit(value, platform::HexCase::Upper)), int(value));
        EXPECT_EQ(platform::HexDigitValue(platform::HexDigit(value, platform::HexCase::Lower)), int(value));
    }
    for (const char other : {'/', ':', '@', 'G', '`', 'g', ' ', '\0', '\xC3'})
        EXPECT_EQ(platform::HexDigitValue(other), -1) << int(other);
}

}  // namespace
