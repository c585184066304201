/*
 * Converts registry text between UTF-8 and UTF-16 without ever failing. Utf8ToUtf16 takes one code
 * point at a time from DecodeUtf8, which moves the position on by at least one byte even for bad
 * input, so the loop always ends. Utf16ToUtf8 joins surrogate pairs and lets AppendUtf8 choose the
 * length of each sequence.
 */
#include "platform/registry/text_encoding.h"

namespace platform::registry {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one sequence at `position` and moves past it; invalid input yields
// U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, std::size_t& position) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
    // break the range tests.
    auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byteAt(position);
    if (lead < 0x80) {
        ++position;
        return lead;
    }
    std::size_t length = 0;
    char32_t code = 0;
    // The lowest code point that needs this length. It exposes overlong forms: C0 80 decodes to 0,
    // which is below 0x80.
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        ++position;
        return kReplacementCharacter;
    }
    if (position + length > text.size()) {
        ++position;
        return kReplacementCharacter;
    }
    for (std::size_t offset = 1; offset < length; ++offset) {
        unsigned char next = byteAt(position + offset);
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh:
        // E2 41 gives U+FFFD and then 'A'.
        if ((next & 0xC0) != 0x80) {
            ++position;
            return kReplacementCharacter;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Codes D800 to DFFF are deliberately not refused here, since lone surrogates must pass
    // through in their 3-byte form.
    if (code < smallest || code > 0x10FFFF) {
        ++position;
        return kReplacementCharacter;
    }
    position += length;
    return code;
}

// Appends one code point (or lone surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // For example, U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string result;
    // Enough for any input: no sequence yields more units than it has bytes, and four bytes yield
    // two.
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        char32_t code = DecodeUtf8(text, position);
        if (code >= 0x10000) {
            // The remaining 20 bits are split in halves: U+1F600 leaves 0xF600, giving D83D and
            // DE00.
            code -= 0x10000;
            result += static_cast<char16_t>(0xD800 + (code >> 10));
            result += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
    }
    return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t position = 0; position < text.size(); ++position) {
        char32_t code = text[position];
        // A high surrogate joins only with a low one right after it. Any other surrogate is passed
        // on alone and becomes three bytes.
        if (code >= 0xD800 && code < 0xDC00 && position + 1 < text.size() && text[position + 1] >= 0xDC00 &&
            text[position + 1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[position + 1] - 0xDC00);
            ++position;
        }
        AppendUtf8(result, code);
    }
    return result;
}

}  // namespace platform::registry
