#include "platform/registry/hive_parser.h"

#include "platform/hex_text.h"
#include "platform/registry/name_comparison.h"
#include "platform/registry/registry.h"
#include "platform/registry/text_encoding.h"
#include "platform/registry/wine_escapes.h"

namespace platform::registry {

namespace {

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";

// A read position in the file text that knows its line, for error messages.
class Cursor {
public:
    Cursor(std::string_view text, std::size_t position, std::size_t line, const std::filesystem::path& file)
        : text_(text), position_(position), line_(line), file_(file) {}

    [[noreturn]] void Fail(std::string_view what) const {
        throw ERegistryError("Damaged registry file \"" + file_.string() + "\", line " + std::to_string(line_) + ": " +
                             std::string(what));
    }

    std::size_t Position() const { return position_; }
    std::size_t Line() const { return line_; }
    bool AtEnd() const { return position_ >= text_.size(); }
    char Peek() const { return position_ < text_.size() ? text_[position_] : '\n'; }
    void Advance(std::size_t count = 1) { position_ += count; }
    bool Consume(std::string_view expected) {
        if (text_.substr(position_, expected.size()) != expected)
            return false;
        position_ += expected.size();
        return true;
    }

    // True at a line break (LF or CR LF) or at the end of the text.
    bool AtLineEnd() const {
        char c = Peek();
        return c == '\n' || (c == '\r' && (position_ + 1 >= text_.size() || text_[position_ + 1] == '\n'));
    }
    void SkipBlanks() {
        while (Peek() == ' ' || Peek() == '\t')
            ++position_;
    }
    bool RestOfLineIsBlank() {
        std::size_t saved = position_;
        SkipBlanks();
        bool blank = AtLineEnd();
        position_ = saved;
        return blank;
    }
    void ExpectLineEnd(std::string_view what) {
        SkipBlanks();
        if (!AtLineEnd())
            Fail(what);
        NextLine();
    }
    void NextLine() {
        std::size_t end = text_.find('\n', position_);
        position_ = end == std::string_view::npos ? text_.size() : end + 1;
        ++line_;
    }

    // Reads quoted text up to `closing` (the opening quote already consumed),
    // decoding Wine's escapes. Output is optional: checking needs none.
    void ReadQuoted(char closing, std::u16string* out) {
        while (true) {
            // Plain printable ASCII is most of any registry file: take a run at once.
            std::size_t run = position_;
            while (run < text_.size()) {
                unsigned char c = static_cast<unsigned char>(text_[run]);
                if (c < 0x20 || c >= 0x80 || c == '\\' || c == static_cast<unsigned char>(closing))
                    break;
                ++run;
            }
            if (out)
                out->append(text_.begin() + static_cast<std::ptrdiff_t>(position_),
                            text_.begin() + static_cast<std::ptrdiff_t>(run));
            position_ = run;
            if (AtLineEnd())
                Fail(closing == ']' ? "the key name is not closed" : "the text is not closed");
            unsigned char c = static_cast<unsigned char>(text_[position_]);
            if (c == static_cast<unsigned char>(closing)) {
                ++position_;
                return;
            }
            if (c == '\\') {
                ++position_;
                ReadEscape(out);
            } else if (c < 0x80) {
                ++position_;
                if (out)
                    *out += static_cast<char16_t>(c);
            } else {
                ReadUtf8Character(out);
            }
        }
    }

    void ReadBytes(std::string* out) {
        bool expectByte = true;
        bool any = false;
        while (true) {
            SkipBlanks();
            if (AtLineEnd()) {
                if (any && expectByte)
                    Fail("bad hex data: a comma ends the value");
                return;
            }
            if (Peek() == '\\') {
                ++position_;
                if (!RestOfLineIsBlank())
                    Fail("bad hex data");
                NextLine();
                if (AtEnd())
                    Fail("the file ends inside a value");
                continue;
            }
            if (!expectByte) {
                if (Peek() != ',')
                    Fail("bad hex data");
                ++position_;
                expectByte = true;
                // Wine writes "hh," runs: read them without the general checks.
                while (position_ + 3 <= text_.size() && text_[position_ + 2] == ',') {
                    int high = HexDigitValue(text_[position_]);
                    int low = HexDigitValue(text_[position_ + 1]);
                    if (high < 0 || low < 0)
                        break;
                    if (out)
                        *out += static_cast<char>(high * 16 + low);
                    position_ += 3;
                    any = true;
                }
                continue;
            }
            int high = HexDigitValue(Peek());
            int low = position_ + 1 < text_.size() ? HexDigitValue(text_[position_ + 1]) : -1;
            if (high < 0 || low < 0)
                Fail("bad hex data");
            position_ += 2;
            if (out)
                *out += static_cast<char>(high * 16 + low);
            expectByte = false;
            any = true;
        }
    }

    // Reads 1 to `maximumDigits` hex digits.
    uint32_t ReadHexNumber(std::size_t maximumDigits, std::string_view what) {
        uint32_t value = 0;
        std::size_t digits = 0;
        while (digits < maximumDigits && HexDigitValue(Peek()) >= 0) {
            value = value * 16 + static_cast<uint32_t>(HexDigitValue(Peek()));
            ++position_;
            ++digits;
        }
        if (digits == 0)
            Fail(what);
        return value;
    }

private:
    void ReadEscape(std::u16string* out) {
        if (AtLineEnd())
            Fail("bad escape at the end of a line");
        char c = text_[position_];
        char16_t decoded = 0;
        if (c == '\\' || c == '"' || c == '[' || c == ']') {
            decoded = static_cast<char16_t>(c);
            ++position_;
        } else if (c >= '0' && c <= '7') {
            unsigned value = 0;
            for (int digits = 0; digits < 3 && Peek() >= '0' && Peek() <= '7'; ++digits) {
                value = value * 8 + static_cast<unsigned>(Peek() - '0');
                ++position_;
            }
            decoded = static_cast<char16_t>(value);
        } else if (c == 'x') {
            ++position_;
            decoded = static_cast<char16_t>(ReadHexNumber(4, "bad escape: \\x without hex digits"));
        } else if (char16_t control = ControlForEscapeLetter(c)) {
            decoded = control;
            ++position_;
        } else {
            Fail(std::string("bad escape \\") + c);
        }
        if (out)
            *out += decoded;
    }

    void ReadUtf8Character(std::u16string* out) {
        auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(text_[at]); };
        unsigned char lead = byteAt(position_);
        std::size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
        if (length == 0 || position_ + length > text_.size())
            Fail("text that is not UTF-8");
        char32_t code = lead & (0x7F >> length);
        for (std::size_t offset = 1; offset < length; ++offset) {
            if ((byteAt(position_ + offset) & 0xC0) != 0x80)
                Fail("text that is not UTF-8");
            code = (code << 6) | (byteAt(position_ + offset) & 0x3F);
        }
        constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF)
            Fail("text that is not UTF-8");
        position_ += length;
        if (!out)
            return;
        if (code >= 0x10000) {
            code -= 0x10000;
            *out += static_cast<char16_t>(0xD800 + (code >> 10));
            *out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            *out += static_cast<char16_t>(code);
        }
    }

    std::string_view text_;
    std::size_t position_;
    std::size_t line_;
    const std::filesystem::path& file_;
};

void AppendUnitsAsBytes(std::string& out, std::u16string_view units) {
    for (char16_t unit : units) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
}

// One value line (and its continuation lines), the cursor at its first
// character; leaves the cursor at the start of the following line.
void ReadValue(Cursor& cursor, RegistryValue* out) {
    std::u16string units;
    std::u16string* unitsOut = out ? &units : nullptr;
    if (cursor.Peek() == '@') {
        cursor.Advance();
    } else {
        cursor.Advance();
        cursor.ReadQuoted('"', unitsOut);
        if (out)
            out->name = Utf16ToUtf8(units);
    }
    if (!cursor.Consume("="))
        cursor.Fail("'=' expected after the value name");

    uint32_t type = 0;
    std::string data;
    std::string* dataOut = out ? &data : nullptr;
    bool isString = false;
    if (cursor.Peek() == '"') {
        type = REG_SZ;
        isString = true;
    } else if (cursor.Consume("str(")) {
        type = cursor.ReadHexNumber(8, "bad value type");
        if (!cursor.Consume("):") || cursor.Peek() != '"')
            cursor.Fail("bad value type");
        isString = true;
    } else if (cursor.Consume("dword:")) {
        uint32_t number = cursor.ReadHexNumber(8, "bad dword data");
        type = REG_DWORD;
        for (int shift = 0; shift < 32; shift += 8)
            data += static_cast<char>((number >> shift) & 0xFF);
    } else if (cursor.Consume("hex:")) {
        type = REG_BINARY;
        cursor.ReadBytes(dataOut);
    } else if (cursor.Consume("hex(")) {
        type = cursor.ReadHexNumber(8, "bad value type");
        if (!cursor.Consume("):"))
            cursor.Fail("bad value type");
        cursor.ReadBytes(dataOut);
    } else {
        cursor.Fail("unknown value type");
    }
    if (isString) {
        cursor.Advance();
        units.clear();
        cursor.ReadQuoted('"', unitsOut);
        if (out) {
            units += u'\0';
            AppendUnitsAsBytes(data, units);
        }
    }
    cursor.ExpectLineEnd("unexpected text after the value");
    if (out) {
        out->type = type;
        out->data = std::move(data);
    }
}

bool IsBlankLine(Cursor& cursor) {
    return cursor.RestOfLineIsBlank();
}

}  // namespace

void HiveParser::Parse(Hive& hive, std::string text, const FileStamp& stamp) {
    hive.text_ = std::move(text);
    hive.stamp_ = stamp;
    std::string_view view = hive.text_;
    const std::filesystem::path& file = hive.file_;

    Cursor cursor(view, 0, 1, file);
    if (!cursor.Consume(kSignature) || !cursor.RestOfLineIsBlank())
        cursor.Fail("not a Wine registry file (it does not start with \"WINE REGISTRY Version 2\")");
    if (view.back() != '\n') {
        std::size_t lines = 1;
        for (char c : view)
            lines += c == '\n';
        Cursor(view, view.size(), lines, file).Fail("the last line is incomplete: the file was cut short");
    }
    cursor.NextLine();

    std::size_t sectionCount = 0;
    for (std::size_t at = view.find("\n["); at != std::string_view::npos; at = view.find("\n[", at + 2))
        ++sectionCount;
    hive.index_.reserve(sectionCount + sectionCount / 4 + 16);

    KeyNode* current = nullptr;
    std::size_t sectionStart = 0;
    hive.header_ = view;
    while (!cursor.AtEnd()) {
        char first = cursor.Peek();
        if (first == '[') {
            std::size_t lineStart = cursor.Position();
            std::size_t line = cursor.Line();
            if (current)
                current->sectionText = view.substr(sectionStart, lineStart - sectionStart);
            else
                hive.header_ = view.substr(0, lineStart);
            cursor.Advance();
            std::u16string path;
            cursor.ReadQuoted(']', &path);
            cursor.SkipBlanks();
            while (cursor.Peek() >= '0' && cursor.Peek() <= '9')
                cursor.Advance();
            cursor.ExpectLineEnd("unexpected text after the key name");

            // "[]" holds the values of the hive's root.
            KeyNode* node = hive.EnsurePath(Utf16ToUtf8(path), true, nullptr);
            if (!node || (node == hive.Root() && !path.empty()))
                Cursor(view, lineStart, line, file).Fail("bad key name");
            if (node->hasSection)
                Cursor(view, lineStart, line, file).Fail("the key is listed twice");
            node->hasSection = true;
            node->sectionLine = line;
            node->contentLoaded = false;
            node->sectionPosition = hive.sections_.insert(hive.sections_.end(), node);
            current = node;
            sectionStart = lineStart;
        } else if (first == '"' || first == '@') {
            if (!current)
                cursor.Fail("a value outside any key");
            ReadValue(cursor, nullptr);
        } else if (first == '#' || first == ';' || IsBlankLine(cursor)) {
            cursor.NextLine();
        } else {
            cursor.Fail("unexpected line");
        }
    }
    if (current)
        current->sectionText = view.substr(sectionStart);
    hive.dirty_ = false;
}

void HiveParser::DecodeSection(const Hive& hive, KeyNode& node) {
    Cursor cursor(node.sectionText, 0, node.sectionLine, hive.file_);
    cursor.NextLine();
    while (!cursor.AtEnd()) {
        char first = cursor.Peek();
        if (first == '"' || first == '@') {
            RegistryValue value;
            ReadValue(cursor, &value);
            // A name given twice is one value to Wine: the first spelling
            // with the last data.
            auto [place, added] = node.valuePlaces.emplace(WineFoldedName(value.name), node.values.size());
            if (added) {
                node.values.push_back(std::move(value));
            } else {
                node.values[place->second].type = value.type;
                node.values[place->second].data = std::move(value.data);
            }
        } else if (first == '#' || first == ';') {
            std::size_t start = cursor.Position();
            cursor.NextLine();
            std::string_view line = node.sectionText.substr(start, cursor.Position() - start);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
                line.remove_suffix(1);
            if (!line.starts_with("#time="))
                node.extraLines.emplace_back(line);
        } else {
            cursor.NextLine();
        }
    }
}

}  // namespace platform::registry
