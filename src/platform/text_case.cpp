/*
 * Compares and folds text without regard to letter case, for ASCII alone or, through QString, for
 * other scripts. EqualIgnoringCase and CaseKey both take a shorter way for ASCII text, and must be
 * changed together so that equal names keep equal keys.
 */
#include "platform/text_case.h"

#include <QString>

#include <algorithm>

namespace platform {

bool IsAscii(std::string_view text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
    // cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string AsciiLowerCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
    return result;
}

std::string AsciiUpperCase(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), AsciiUpper);
    return result;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The lengths are compared first because std::equal reads as many bytes from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    // Names are nearly always ASCII: compare those without converting.
    if (IsAscii(a) && IsAscii(b))
        return EqualIgnoringAsciiCase(a, b);
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

std::string CaseKey(std::string_view text) {
    if (IsAscii(text))
        return AsciiLowerCase(text);
    // Case folding turns A-Z into a-z, so the ASCII branch gives the same key as this conversion
    // would.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toCaseFolded().toStdString();
}

}  // namespace platform
