/*
 * Produces the escaped text and the numbers used in Wine's registry files. AppendWineEscaped looks
 * one unit ahead, because an escape of variable length would swallow a following digit unless it
 * is padded. Hex and octal output share AppendDigits, and the two letter tables map control
 * characters to escape letters and back.
 */
#include "platform/registry/wine_escapes.h"

#include "platform/hex_text.h"

namespace platform::registry {

namespace {

// The range test must precede the cast, or U+0141 would be cut to 0x41 and pass for the digit 'A'.
bool IsHexDigit(char16_t c) {
    return c < 128 && HexDigitValue(static_cast<char>(c)) >= 0;
}

// Lower-case digits of 2^bitsPerDigit (3: octal, 4: hex), padded with
// leading zeros to minimumDigits.
void AppendDigits(std::string& out, uint64_t value, int bitsPerDigit, int minimumDigits) {
    const uint64_t mask = (uint64_t{1} << bitsPerDigit) - 1;
    // Digits are collected lowest first and copied out backwards, so padding added at the end
    // comes out in front. A 64-bit value needs at most 22 octal digits; minimumDigits must not
    // exceed 64.
    char digits[64];
    int count = 0;
    // The body runs at least once, so zero is written as one digit.
    do {
        digits[count++] = HexDigit(static_cast<unsigned>(value & mask), HexCase::Lower);
        value >>= bitsPerDigit;
    } while (value != 0);
    while (count < minimumDigits)
        digits[count++] = '0';
    while (count > 0)
        out += digits[--count];
}

void AppendOctal(std::string& out, unsigned value, int minimumDigits) {
    AppendDigits(out, value, 3, minimumDigits);
}

}  // namespace

void AppendHexNumber(std::string& out, uint64_t value, int minimumDigits) {
    AppendDigits(out, value, 4, minimumDigits);
}

char EscapeLetterFor(char16_t control) {
    switch (control) {
    case 7: return 'a';
    case 8: return 'b';
    case 9: return 't';
    case 10: return 'n';
    case 11: return 'v';
    case 12: return 'f';
    case 13: return 'r';
    case 27: return 'e';
    default: return 0;
    }
}

// The inverse of EscapeLetterFor; the two tables must be changed together.
char16_t ControlForEscapeLetter(char letter) {
    switch (letter) {
    case 'a': return 7;
    case 'b': return 8;
    case 't': return 9;
    case 'n': return 10;
    case 'v': return 11;
    case 'f': return 12;
    case 'r': return 13;
    case 'e': return 27;
    default: return 0;
    }
}

void AppendWineEscaped(std::string& out, std::u16string_view text, char16_t quote, char16_t otherQuote) {
    for (std::size_t position = 0; position < text.size(); ++position) {
        char16_t c = text[position];
        bool hasNext = position + 1 < text.size();
        if (c > 127) {
            out += "\\x";
            // U+00E9 before 'a' is written \x00e9a, but before 'z' it is \xe9z.
            AppendHexNumber(out, c, hasNext && IsHexDigit(text[position + 1]) ? 4 : 1);
        } else if (c < 32) {
            out += '\\';
            if (char letter = EscapeLetterFor(c)) {
                out += letter;
            } else {
                // Unit 1 before the character '2' becomes \0012; unpadded, \12 would read as the
                // single octal number for 10.
                bool octalFollows = hasNext && text[position + 1] >= '0' && text[position + 1] <= '7';
                AppendOctal(out, c, octalFollows ? 3 : 1);
            }
        } else if (c == '\\' || c == quote || (otherQuote && c == otherQuote)) {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(c);
        }
    }
}

}  // namespace platform::registry
