/*
 * Turns one registry key held in memory into the text lines of Wine's hive format. AppendSection
 * writes the key's header and kept lines, then passes its values one by one to AppendValueLine,
 * which prefers a readable form and falls back to hex bytes when the data does not fit one. Both
 * only append to the caller's string and end their output with a newline, so calls can follow each
 * other on one buffer.
 */
#include "platform/registry/section_writer.h"

#include "platform/registry/registry.h"
#include "platform/registry/text_encoding.h"
#include "platform/registry/wine_escapes.h"

namespace platform::registry {

namespace {

constexpr int64_t kFiletimeOfUnixEpoch = 116444736000000000;  // 100 ns ticks from 1601

// Joins byte pairs low byte first. The bytes must hold at least 2 * count entries, as nothing is
// checked here.
std::u16string UnitsOf(const std::string& bytes, std::size_t count) {
    std::u16string units(count, u'\0');
    for (std::size_t index = 0; index < count; ++index)
        units[index] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                             (static_cast<unsigned char>(bytes[2 * index + 1]) << 8));
    return units;
}

// An odd size, a missing final zero unit or empty data fails the test, and the value then goes out
// as hex with its exact bytes.
bool IsTerminatedString(const RegistryValue& value) {
    const std::string& data = value.data;
    return (value.type == REG_SZ || value.type == REG_EXPAND_SZ || value.type == REG_MULTI_SZ) && data.size() >= 2 &&
           data.size() % 2 == 0 && data[data.size() - 1] == 0 && data[data.size() - 2] == 0;
}

}  // namespace

void AppendValueLine(std::string& out, const RegistryValue& value) {
    std::size_t lineStart = out.size();
    if (value.name.empty()) {
        out += '@';
    } else {
        out += '"';
        AppendWineEscaped(out, Utf8ToUtf16(value.name), u'"');
        out += '"';
    }
    out += '=';

    if (IsTerminatedString(value)) {
        if (value.type != REG_SZ) {
            out += "str(";
            AppendHexNumber(out, value.type, 1);
            out += "):";
        }
        out += '"';
        // Only the last unit is dropped. A REG_MULTI_SZ of a, NUL, b, NUL, NUL has five units, so
        // four are written: "a\0b\0".
        AppendWineEscaped(out, UnitsOf(value.data, value.data.size() / 2 - 1), u'"');
        out += "\"\n";
        return;
    }
    const std::string& data = value.data;
    if (value.type == REG_DWORD && data.size() == 4) {
        uint32_t number = 0;
        // The data is little-endian, so the loop starts at the highest byte: 01 00 00 00 becomes
        // dword:00000001.
        for (int index = 3; index >= 0; --index)
            number = (number << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(index)]);
        out += "dword:";
        AppendHexNumber(out, number, 8);
        out += '\n';
        return;
    }
    if (value.type == REG_BINARY) {
        out += "hex:";
    } else {
        out += "hex(";
        AppendHexNumber(out, value.type, 1);
        out += "):";
    }
    // The name and type prefix count towards the width, so a long name makes the first line break
    // sooner.
    std::size_t column = out.size() - lineStart;
    for (std::size_t index = 0; index < data.size(); ++index) {
        AppendHexNumber(out, static_cast<unsigned char>(data[index]), 2);
        column += 2;
        if (index + 1 < data.size()) {
            out += ',';
            // A break comes only after a comma, never after the last byte. Continuation lines
            // start at column 2 and take 3 columns a byte, so they hold 25 bytes: 2 + 75 = 77.
            if (++column > 76) {
                out += "\\\n  ";
                column = 2;
            }
        }
    }
    out += '\n';
}

void AppendSection(std::string& out, const std::string& path, const KeyNode& node) {
    auto sinceEpoch = node.changedAt.time_since_epoch();
    int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    int64_t ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100 + kFiletimeOfUnixEpoch;
    out += '[';
    // Both brackets are escaped, so a ']' within a key name cannot be taken for the end of the
    // header.
    AppendWineEscaped(out, Utf8ToUtf16(path), u'[', u']');
    out += "] ";
    out += std::to_string(seconds);
    out += "\n#time=";
    AppendHexNumber(out, static_cast<uint64_t>(ticks), 1);
    out += '\n';
    for (const std::string& line : node.extraLines) {
        out += line;
        out += '\n';
    }
    for (const RegistryValue& value : node.values)
        AppendValueLine(out, value);
}

}  // namespace platform::registry
