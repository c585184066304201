/*
 * Checks the two length-prefixed fields of a record before anyone decodes it, the password field
 * first, and tells the first fault found. Each check follows the length byte over the text and
 * then looks at the filler up to the end of the field.
 */
#include "settings/options_record_rules.h"

#include <algorithm>

namespace settings {

namespace {

// One length byte and 255 bytes of text: the password field covers bytes 3 to 258, the folder
// field 259 to 514.
constexpr std::size_t kFieldSize = 256;

bool IsScrambledDigit(unsigned char character) {
    return (character >= '0' && character <= '9') || (character >= 'A' && character <= 'F');
}

bool IsControl(unsigned char character) {
    // Bytes from 0x80 up pass, so folder names in UTF-8 are accepted.
    return character < 0x20 || character == 0x7F;
}

OptionsRecord::const_iterator TextBegin(const OptionsRecord& record, std::size_t at) {
    return record.begin() + static_cast<std::ptrdiff_t>(at + 1);
}

OptionsRecord::const_iterator TextEnd(const OptionsRecord& record, std::size_t at) {
    // Even a length of 255 ends exactly at the end of the field, so the range never runs into the
    // next one.
    return TextBegin(record, at) + record[at];
}

bool RestIsZero(const OptionsRecord& record, std::size_t at) {
    return std::all_of(TextEnd(record, at), record.begin() + static_cast<std::ptrdiff_t>(at + kFieldSize),
                       [](unsigned char byte) { return byte == 0; });
}

std::optional<std::string> PasswordFieldFault(const OptionsRecord& record) {
    const std::size_t length = record[kPasswordFieldAt];
    if (!std::all_of(TextBegin(record, kPasswordFieldAt), TextEnd(record, kPasswordFieldAt), IsScrambledDigit))
        return "the old-style password field (byte 3) holds characters other than upper-case hexadecimal digits";
    // Two digits stand for one byte, so 255 can only come from a cut: 128 bytes make 256 digits,
    // one more than fits.
    if (length % 2 != 0 && length != OptionsTextLength)
        return "the old-style password field (byte 3) holds an odd number of digits";
    if (!RestIsZero(record, kPasswordFieldAt))
        return "the password field (byte 3) has bytes after its text that are not zero";
    return std::nullopt;
}

std::optional<std::string> FolderFieldFault(const OptionsRecord& record) {
    if (std::any_of(TextBegin(record, kFolderFieldAt), TextEnd(record, kFolderFieldAt), IsControl))
        return "the backup folder field (byte 259) holds a control character, which no folder name has";
    if (!RestIsZero(record, kFolderFieldAt))
        return "the backup folder field (byte 259) has bytes after its text that are not zero";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> OptionsRecordFault(const OptionsRecord& record) {
    if (auto fault = PasswordFieldFault(record))
        return fault;
    return FolderFieldFault(record);
}

}  // namespace settings
