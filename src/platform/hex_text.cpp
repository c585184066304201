/*
 * Converts between raw bytes and hexadecimal text, with one pair of functions for single digits
 * and another, built on it, for whole strings.
 */
#include "platform/hex_text.h"

namespace platform {

char HexDigit(unsigned value, HexCase letters) {
    static constexpr char upper[] = "0123456789ABCDEF";
    static constexpr char lower[] = "0123456789abcdef";
    // Only the low four bits count, so HexText can pass a whole byte for its second digit: 0x7B
    // gives "7" from the shifted value and "B" from the byte itself.
    return (letters == HexCase::Upper ? upper : lower)[value & 0x0F];
}

int HexDigitValue(char digit) {
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

std::string HexText(std::string_view bytes, HexCase letters) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        text += HexDigit(byte >> 4, letters);
        text += HexDigit(byte, letters);
    }
    return text;
}

std::optional<std::string> BytesFromHexText(std::string_view text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string bytes(text.size() / 2, '\0');
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const int high = HexDigitValue(text[2 * index]);
        const int low = HexDigitValue(text[2 * index + 1]);
        // One bad digit discards the whole result, while an empty text passes and gives empty
        // bytes.
        if (high < 0 || low < 0)
            return std::nullopt;
        // "7b" gives 7 * 16 + 11 = 123.
        bytes[index] = static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace platform
