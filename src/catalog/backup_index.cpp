/*
 * Turns index entries and the relative paths inside them into text and back, and writes and reads
 * the file that holds them. Callers carry the data between the steps: FormatIndexLine to
 * SaveIndexFile on the way out, LoadIndexFile to ParseIndexLine on the way in. Cleaning a field
 * loses bytes while escaping a name does not, so a name that must come back exactly goes through
 * EscapeIndexName before it is joined into a path and formatted. SplitRelativePath undoes the
 * escaping and refuses paths that would leave their folder. No state is kept between calls.
 */
#include "catalog/backup_index.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/hex_text.h"
#include "platform/windows_paths.h"

namespace catalog {

namespace {

// What a link's staged name carries before its component's extension.
constexpr const char* kLinkTag = ".link";

bool IsLineBreakOrSeparator(char byte) {
    return byte == kIndexFieldSeparator || byte == '\r' || byte == '\n';
}

void AppendField(std::string& line, const std::string& field) {
    for (char byte : field)
        line += IsLineBreakOrSeparator(byte) ? '_' : byte;
}

bool IsControlByte(char byte) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // control bytes, and every non-ASCII letter would be escaped or refused.
    return static_cast<unsigned char>(byte) < 0x20 || byte == '\x7f';
}

bool IsPlainComponent(std::string_view component) {
    if (component.empty() || component == "." || component == "..")
        return false;
    for (char byte : component)
        if (byte == '\\' || byte == '/' || byte == ':' || IsControlByte(byte))
            return false;
    return true;
}

// A name as the host may hold it in one folder: not empty, ".", or "..",
// without '/' or NUL.
bool IsHostName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// The length of the valid UTF-8 sequence at the start of text, 0 when none.
std::size_t Utf8SequenceLength(std::string_view text) {
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    // The text must not be empty, since its first byte is read unchecked; EscapeIndexName calls
    // this only while bytes remain.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first, so the second byte is read only when the whole sequence fits. E2
    // 82 AC passes with length 3, while E0 80 80 fails because 0x80 is below the low bound 0xA0.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t index = 2; index < length; ++index)
        if (byte(index) < 0x80 || byte(index) > 0xBF)
            return 0;
    return length;
}

void AppendEscapedByte(std::string& text, unsigned char byte) {
    text += kIndexNameEscape;
    text += platform::HexDigit(byte >> 4, platform::HexCase::Upper);
    text += platform::HexDigit(byte, platform::HexCase::Upper);
}

// One escaped name of a relative path, unescaped; nullopt for an escape
// byte without its two digits.
std::optional<std::string> UnescapeName(std::string_view escaped) {
    std::string name;
    name.reserve(escaped.size());
    for (std::size_t index = 0; index < escaped.size(); ++index) {
        if (escaped[index] != kIndexNameEscape) {
            name += escaped[index];
            continue;
        }
        // A digit past the end counts as -1, so a name cut off after ":5" is refused just like one
        // with a wrong digit. For ":5C" the values 5 and 12 give 5 * 16 + 12 = 92, the backslash.
        const int high = index + 1 < escaped.size() ? platform::HexDigitValue(escaped[index + 1]) : -1;
        const int low = index + 2 < escaped.size() ? platform::HexDigitValue(escaped[index + 2]) : -1;
        if (high < 0 || low < 0)
            return std::nullopt;
        name += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own increment steps past the escape byte.
        index += 2;
    }
    return name;
}

}  // namespace

std::string FormatIndexLine(const IndexEntry& entry) {
    std::string line;
    // A replaced byte is still one byte, so the five sizes plus four separators are the exact
    // length.
    line.reserve(entry.StagedName.size() + entry.Origin.size() + entry.IdOrAttr.size() + entry.IdentityNumber.size() +
                 entry.UserName.size() + 4);
    AppendField(line, entry.StagedName);
    line += kIndexFieldSeparator;
    AppendField(line, entry.Origin);
    line += kIndexFieldSeparator;
    AppendField(line, entry.IdOrAttr);
    line += kIndexFieldSeparator;
    AppendField(line, entry.IdentityNumber);
    line += kIndexFieldSeparator;
    AppendField(line, entry.UserName);
    return line;
}

IndexEntry ParseIndexLine(std::string_view line) {
    IndexEntry entry;
    // The order here must match the order in which FormatIndexLine appends the fields.
    std::string* fields[] = {&entry.StagedName, &entry.Origin, &entry.IdOrAttr, &entry.IdentityNumber, &entry.UserName};
    std::size_t start = 0;
    for (std::string* field : fields) {
        // After the last field start is one past the size, which ends the loop; a start equal to
        // the size is still an empty field. In "1.dbx", separator, "a" (7 bytes) the fields start
        // at 0 and 6, then start becomes 8 and the rest stay empty.
        if (start > line.size())
            break;
        const std::size_t end = line.find(kIndexFieldSeparator, start);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        field->assign(line.substr(start, stop - start));
        start = stop + 1;
    }
    return entry;
}

bool IsFlatStagedName(std::string_view stagedName) {
    return IsPlainComponent(stagedName);
}

std::string EscapeIndexName(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size());
    while (!name.empty()) {
        const std::size_t length = Utf8SequenceLength(name);
        const char first = name.front();
        // On an invalid sequence only one byte is escaped and the test starts again at the next,
        // so valid text after a stray byte stays readable: 0xFF followed by "a" gives ":FFa".
        if (length == 0 || first == kIndexNameEscape || first == '\\' || IsControlByte(first)) {
            AppendEscapedByte(escaped, static_cast<unsigned char>(first));
            name.remove_prefix(1);
        } else {
            escaped.append(name.substr(0, length));
            name.remove_prefix(length);
        }
    }
    return escaped;
}

std::optional<std::vector<std::string>> SplitRelativePath(std::string_view relativePath) {
    std::vector<std::string> names;
    // Without this return the loop would meet one empty name and refuse the path, although ""
    // stands for the folder itself.
    if (relativePath.empty())
        return names;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = relativePath.find('\\', start);
        const std::size_t stop = end == std::string_view::npos ? relativePath.size() : end;
        // The path is cut at backslashes before unescaping; the other way round, a backslash from
        // ":5C" would split its name in two. A trailing backslash leaves an empty last name, which
        // is refused.
        const std::string_view escaped = relativePath.substr(start, stop - start);
        std::optional<std::string> name = UnescapeName(escaped);
        // The unescaped name is tested as well because ":2E:2E" looks harmless until it turns into
        // "..".
        if (!IsHostName(escaped) || !name || !IsHostName(*name))
            return std::nullopt;
        names.push_back(std::move(*name));
        if (end == std::string_view::npos)
            return names;
        start = end + 1;
    }
}

bool IsContainedRelativePath(std::string_view relativePath) {
    return SplitRelativePath(relativePath).has_value();
}

// The extension brings its own point: 12 and ".doc" give "12.link.doc". Without that point
// IsLinkStagedName would not recognise the name.
std::string LinkStagedName(long long number, std::string_view extension) {
    return std::to_string(number) + kLinkTag + std::string(extension);
}

bool IsLinkStagedName(std::string_view stagedName) {
    const std::size_t point = stagedName.rfind('.');
    // The tag must stand right before the last point, so "12.link" alone is no link. Names
    // starting with "#." are folder entries and never count as links.
    return point != std::string_view::npos && stagedName.substr(0, point).ends_with(kLinkTag) &&
           !stagedName.starts_with("#.");
}

std::string StagedNameExtension(std::string_view stagedName) {
    const std::size_t point = stagedName.rfind('.');
    if (point == std::string_view::npos)
        return {};
    return std::string(stagedName.substr(point));
}

void SaveIndexFile(const std::string& windowsPath, const std::vector<std::string>& lines) {
    const std::filesystem::path hostPath = platform::ToHostPath(windowsPath);
    // An empty host path leaves the stream unopened; closing an unopened stream sets its error
    // state, so the last check throws even for an empty list.
    std::ofstream file;
    if (!hostPath.empty())
        file.open(hostPath, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error("Cannot create file \"" + windowsPath + "\"");
    for (const std::string& line : lines)
        file << line << "\r\n";
    // Buffered bytes may reach the disk only here, so the state is tested after closing to catch a
    // late write error.
    file.close();
    if (!file)
        throw std::runtime_error("Cannot write file \"" + windowsPath + "\"");
}

std::vector<std::string> SplitIndexLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // CR LF counts as one break, so "a\r\nb" gives two lines, while "a\n\nb" gives three with
        // an empty one between. A line end at the very end of the text adds no empty line.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> LoadIndexFile(const std::string& windowsPath) {
    std::vector<std::string> lines;
    const std::filesystem::path hostPath = platform::ToHostPath(windowsPath);
    if (hostPath.empty())
        return lines;
    std::string text;
    try {
        std::ifstream file(hostPath, std::ios::binary);
        if (!file)
            return lines;
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad())
            return lines;
    } catch (const std::exception&) {
        return lines;  // a folder or a read error: no index
    }
    return SplitIndexLines(text);
}

}  // namespace catalog
