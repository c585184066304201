#include "settings/scrambler.h"

#include <algorithm>

namespace settings {

namespace {

constexpr unsigned char scrambleKey = 0xA7;

int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

// A group of one or two characters as a number; 0 when any is not a digit.
int HexGroupValue(const std::string& text, std::size_t start, std::size_t length)
{
    int value = 0;
    for (std::size_t index = start; index < start + length; ++index) {
        const int digit = HexDigitValue(text[index]);
        if (digit < 0)
            return 0;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string ScrambleText(const std::string& text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size() * 2);
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(static_cast<unsigned char>(character) ^ scrambleKey);
        result.push_back(digits[byte >> 4]);
        result.push_back(digits[byte & 0x0F]);
    }
    return result;
}

std::string UnscrambleText(const std::string& text)
{
    std::string result;
    result.reserve((text.size() + 1) / 2);
    for (std::size_t start = 0; start < text.size(); start += 2) {
        const std::size_t length = std::min<std::size_t>(2, text.size() - start);
        const auto byte = static_cast<unsigned char>(HexGroupValue(text, start, length) & 0xFF);
        result.push_back(static_cast<char>(byte ^ scrambleKey));
    }
    return result;
}

}  // namespace settings
