/*
 * Checks that scrambling and unscrambling undo each other, and pins the stored form: two
 * hexadecimal digits a byte, each byte combined by XOR with one fixed key byte. Most expectations
 * work the key out from "00" instead of naming it. The stored samples at the end are what ties the
 * key to one value.
 */
#include "settings/scrambler.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using settings::ScrambleText;
using settings::UnscrambleText;

TEST(Scrambler, TwoUpperCaseHexDigitsPerByte) {
    const std::string scrambled = ScrambleText("abc");
    ASSERT_EQ(scrambled.size(), 6u);
    EXPECT_EQ(scrambled.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(ScrambleText(""), "");
}

TEST(Scrambler, EveryByteSurvivesTheRoundTrip) {
    std::string allBytes;
    // Counts in an int, since an 8-bit counter would wrap to 0 before reaching 256.
    for (int byte = 0; byte < 256; ++byte)
        allBytes.push_back(static_cast<char>(byte));
    EXPECT_EQ(UnscrambleText(ScrambleText(allBytes)), allBytes);
}

TEST(Scrambler, TheKeyByteScramblesToZeros) {
    // Unscrambling "00" yields the key itself, whatever its value.
    const std::string key = UnscrambleText("00");
    ASSERT_EQ(key.size(), 1u);
    EXPECT_EQ(ScrambleText(key), "00");
}

TEST(Scrambler, ForgivingReading) {
    const char key = UnscrambleText("00")[0];
    struct Case {
        const char* scrambled;
        std::string plain;
    };
    // One bad digit voids its whole pair: "4G" reads as 0x00, not 0x40, and so gives the key.
    const Case cases[] = {
        {"", ""},
        {"7", std::string(1, static_cast<char>(0x07 ^ key))},  // lone last character
        {"417", std::string{static_cast<char>(0x41 ^ key), static_cast<char>(0x07 ^ key)}},
        {"zz41", std::string{key, static_cast<char>(0x41 ^ key)}},  // not hexadecimal: 0
        {"4G", std::string(1, key)},
        {"ff", std::string(1, static_cast<char>(0xFF ^ key))},  // lower case digits read too
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(UnscrambleText(testCase.scrambled), testCase.plain) << testCase.scrambled;
}

TEST(Scrambler, StoredTextsOfEarlierVersionsStillRead) {
    // Written by the program as it is: a changed key would leave every older
    // options file and program information file unreadable.
    const std::pair<std::string, std::string> rows[] = {
        {"Quorvex Backup", "F6D2C8D5D1C2DF87E5C6C4CCD2D7"},
        {"pass word 1!", "D7C6D4D487D0C8D5C3879686"},
        {"\xFF\x01", "58A6"},
    };
    // Reading accepts either case, so only the first check holds the writer to these exact digits.
    for (const auto& [plain, stored] : rows) {
        EXPECT_EQ(ScrambleText(plain), stored) << stored;
        EXPECT_EQ(UnscrambleText(stored), plain) << stored;
    }
}
