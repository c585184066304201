/*
 * Turns text into the hexadecimal digits of its XORed bytes and back; the same XOR undoes itself,
 * so one key serves both ways.
 */
#include "settings/scrambler.h"

#include <algorithm>

#include "platform/hex_text.h"

namespace settings {

namespace {

constexpr unsigned char scrambleKey = 0xA7;

// A group of one or two characters as a number; 0 when any is not a digit.
int HexGroupValue(const std::string& text, std::size_t start, std::size_t length) {
    int value = 0;
    for (std::size_t index = start; index < start + length; ++index) {
        const int digit = platform::HexDigitValue(text[index]);
        // One bad character voids the whole group: "4G" gives 0, not 4.
        if (digit < 0)
            return 0;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string ScrambleText(const std::string& text) {
    std::string scrambled = text;
    // "A" is 0x41, and 0x41 XOR 0xA7 is 0xE6, written as "E6".
    for (char& character : scrambled)
        character = static_cast<char>(static_cast<unsigned char>(character) ^ scrambleKey);
    return platform::HexText(scrambled);
}

std::string UnscrambleText(const std::string& text) {
    std::string result;
    // Rounded up for a lone last character: 255 digits give 128 bytes.
    result.reserve((text.size() + 1) / 2);
    for (std::size_t start = 0; start < text.size(); start += 2) {
        // The last group is shortened to what is left, so HexGroupValue never reads past the end.
        const std::size_t length = std::min<std::size_t>(2, text.size() - start);
        const auto byte = static_cast<unsigned char>(HexGroupValue(text, start, length) & 0xFF);
        result.push_back(static_cast<char>(byte ^ scrambleKey));
    }
    return result;
}

}  // namespace settings
