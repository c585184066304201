/*
 * Turns a registry branch into lines of text, and such lines back into registry keys and values.
 * Saving walks the branch with DumpKey, parent before children, and hands the lines to the file
 * writer. Importing feeds the lines in order to one DumpImporter, which carries its root and open
 * key from line to line: a root line picks the hive, a key line opens or skips a key, and value
 * lines go to the key opened last. A path is renamed first, then re-based, then held against the
 * scope, so the scope judges the path that is really opened.
 */
#include "mailenv/registry_dump.h"

#include "mailenv/dump_file.h"
#include "platform/hex_text.h"
#include "platform/registry/registry.h"
#include "platform/text_case.h"

#include <cstdint>

namespace mailenv {

namespace {

const char kLocalMachine[] = "HKEY_LOCAL_MACHINE";

// A name other than HKEY_LOCAL_MACHINE, in whatever case, falls back to the current user's hive;
// an unknown root raises no error.
platform::registry::HKEY RootFromName(const std::string& rootName) {
    return platform::EqualIgnoringAsciiCase(rootName, kLocalMachine) ? platform::registry::HKEY_LOCAL_MACHINE
                                                                     : platform::registry::HKEY_CURRENT_USER;
}

// Parent and name joined by one backslash. Unlike JoinPath it keeps blanks
// around names, which registry keys may carry.
std::string JoinKeyPath(const std::string& parent, std::string name) {
    // The tail that OpenKey cuts off a dumped path starts with its separator, which would
    // otherwise stand next to the one added below. One backslash is dropped, not a run of them.
    if (!name.empty() && name.front() == '\\')
        name.erase(0, 1);
    if (parent.empty())
        return name;
    if (parent.back() == '\\')
        return parent + name;
    return parent + "\\" + name;
}

// Every occurrence, case-sensitive, left to right; the replacement is not
// searched again.
std::string ReplaceText(const std::string& text, const std::string& from, const std::string& to) {
    // An empty search text is found at every position without moving start on, so the loop below
    // would not end.
    if (from.empty())
        return text;
    std::string result;
    std::size_t start = 0;
    for (auto found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
        result.append(text, start, found - start);
        result += to;
        start = found + from.size();
    }
    result.append(text, start, std::string::npos);
    return result;
}

// Two digits a byte; a last odd digit is ignored and a pair that is not
// hexadecimal gives 0.
std::string BytesFromHex(const std::string& text) {
    std::string bytes(text.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = platform::HexDigitValue(text[2 * i]);
        const int low = platform::HexDigitValue(text[2 * i + 1]);
        if (high >= 0 && low >= 0)
            bytes[i] = static_cast<char>(high * 16 + low);
    }
    return bytes;
}

bool IsStringType(uint32_t type) {
    return type == platform::registry::REG_SZ || type == platform::registry::REG_EXPAND_SZ ||
           type == platform::registry::REG_MULTI_SZ;
}

// The stored bytes of a string value with an odd byte count, which its ANSI
// form loses: a third field after the hex text, which a reader of two fields
// skips. Anything else there is not ours and is ignored.
std::optional<std::string> OddStoredBytes(uint32_t type, const std::string& field) {
    // Four hex digits make one UTF-16 unit, so a remainder of 2 means one byte is left over:
    // "410042" has 6 digits, or 3 bytes, and passes, while "41004200" has 8 and gives nothing.
    if (!IsStringType(type) || field.size() % 4 != 2)
        return std::nullopt;
    return platform::BytesFromHexText(field);
}

// Takes plain decimal digits, without sign or blanks, up to 4294967295. The limit is tested after
// each digit, so the 64-bit sum cannot overflow however long the text is.
uint32_t ParseValueType(const std::string& text) {
    uint64_t type = 0;
    bool valid = !text.empty();
    for (char c : text) {
        if (c < '0' || c > '9') {
            valid = false;
            break;
        }
        type = type * 10 + static_cast<uint64_t>(c - '0');
        if (type > UINT32_MAX) {
            valid = false;
            break;
        }
    }
    if (!valid)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return static_cast<uint32_t>(type);
}

// The key line goes out before the key is opened, so a key that cannot be opened still appears in
// the dump, without values or subkeys.
void DumpKey(TRegistry& registry, const std::string& path, bool recursive, std::vector<std::string>& lines) {
    lines.push_back(kDumpKeyLine + path);
    if (!registry.OpenKey(path, false))
        return;
    for (const auto& name : registry.GetValueNames()) {
        uint32_t type = 0;
        std::string data;
        if (!registry.ReadValue(name, type, data))
            continue;
        // A value named Size of type 4 with the bytes 01 00 00 00 becomes 0x06, "Size", 0x03,
        // "4,01000000".
        std::string line =
            kDumpValueLine + name + kDumpFieldSeparator + std::to_string(type) + "," + platform::HexText(data);
        std::string stored;
        if (IsStringType(type) && registry.ReadStoredValue(name, type, stored) && stored.size() % 2 == 1)
            line += "," + platform::HexText(stored);
        lines.push_back(line);
    }
    // All levels of the recursion share one registry object with one open key, so the subkey names
    // are collected and the key closed before the first child is opened.
    const auto subkeys = registry.GetKeyNames();
    registry.CloseKey();
    if (!recursive)
        return;
    for (const auto& subkey : subkeys)
        DumpKey(registry, JoinKeyPath(path, subkey), recursive, lines);
}

// Empty pieces are dropped: "\A\\B\" gives A and B, and an empty path gives no components at all.
std::vector<std::string> KeyComponents(const std::string& path) {
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        auto end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

std::string JoinComponents(const std::vector<std::string>& components) {
    std::string path;
    for (const auto& component : components)
        path = path.empty() ? component : path + "\\" + component;
    return path;
}

// Replays the lines of one dump. An object serves a single dump, because firstKeyPath_, against
// which later paths are measured, is not reset.
class DumpImporter {
public:
    DumpImporter(const std::string& oldId, const std::string& newId, const std::string& newBase,
                 const std::optional<std::string>& scope)
        : oldId_(oldId),
          newId_(newId),
          newBase_(newBase),
          scope_(scope),
          rekey_(!oldId.empty() && !newId.empty() && oldId != newId) {
        if (scope_)
            scopeComponents_ = KeyComponents(*scope_);
        // Lines that come before a root line, or a dump without one, go to the current user's
        // hive.
        registry_.RootKey = platform::registry::HKEY_CURRENT_USER;
    }

    void Import(const std::vector<std::string>& lines) {
        for (const auto& line : lines) {
            if (line.size() < 2)
                continue;
            const std::string payload = line.substr(1);
            switch (line.front()) {
            case kDumpRootLine: SetRoot(payload); break;
            case kDumpKeyLine: OpenKey(payload); break;
            case kDumpValueLine:
                // Values under a key that was skipped or could not be opened are dropped; without
                // this test they would be sent on with no key of their own open.
                if (keyOpen_)
                    WriteValueLine(payload);
                break;
            default: break;
            }
        }
        registry_.CloseKey();
        registry_.Flush();
    }

private:
    // Naming the root already in use leaves the open key alone. A real change closes it, and value
    // lines are then ignored until the next key line.
    void SetRoot(const std::string& rootName) {
        const platform::registry::HKEY root = RootFromName(rootName);
        if (root == registry_.RootKey)
            return;
        registry_.CloseKey();
        keyOpen_ = false;
        registry_.RootKey = root;
    }

    void OpenKey(const std::string& dumpedPath) {
        registry_.CloseKey();
        keyOpen_ = false;
        std::string path = rekey_ ? ReplaceText(dumpedPath, oldId_, newId_) : dumpedPath;
        // Recorded after the renaming, so that it has the same form as the later paths whose tails
        // are cut by its length.
        if (firstKeyPath_.empty())
            firstKeyPath_ = path;
        if (!newBase_.empty()) {
            // With Software\Mail (13 characters) as first key and Temp\X as base,
            // Software\Mail\Rules leaves "\Rules" and becomes Temp\X\Rules, while the first key
            // itself leaves nothing and becomes Temp\X. Only lengths are used, the prefix is not
            // compared, so this relies on the later keys lying below the first, as DumpKey writes
            // them.
            const std::string rest = path.size() > firstKeyPath_.size() ? path.substr(firstKeyPath_.size()) : "";
            path = rest.empty() ? newBase_ : JoinKeyPath(newBase_, rest);
        }
        if (scope_) {
            if (!InsideScope(path))
                return;
            // The path is rebuilt from the same components the scope test looked at, so the key
            // opened is the one that passed.
            path = JoinComponents(KeyComponents(path));
        }
        keyOpen_ = registry_.OpenKey(path, true);
    }

    // Compared per component and without regard to case, on the path as it
    // would be opened, so empty components or a leading backslash cannot lead
    // out of the scope.
    bool InsideScope(const std::string& path) const {
        // The scope is a path under the current user's hive, so a key of another root cannot lie
        // inside it.
        if (registry_.RootKey != platform::registry::HKEY_CURRENT_USER)
            return false;
        const auto components = KeyComponents(path);
        if (components.size() < scopeComponents_.size())
            return false;
        // Whole components are compared: the scope Software\Mail admits software\mail\Rules and
        // the scope key itself, but not Software\MailOld. A scope without components admits every
        // path of this hive.
        for (std::size_t i = 0; i < scopeComponents_.size(); ++i)
            if (!platform::EqualIgnoringAsciiCase(components[i], scopeComponents_[i]))
                return false;
        return true;
    }

    void WriteValueLine(const std::string& payload) {
        // The fields are name, 0x03, data; whatever follows a second 0x03 is ignored.
        const auto nameEnd = payload.find(kDumpFieldSeparator);
        std::string name = payload.substr(0, nameEnd);
        std::string dataText;
        if (nameEnd != std::string::npos) {
            const auto dataEnd = payload.find(kDumpFieldSeparator, nameEnd + 1);
            dataText =
                payload.substr(nameEnd + 1, dataEnd == std::string::npos ? std::string::npos : dataEnd - nameEnd - 1);
        }
        // A line with no data field changes nothing, and a value of that name already there stays.
        if (dataText.empty())
            return;

        const auto typeEnd = dataText.find(',');
        // Parsed before anything is deleted, so a bad type throws while the old value is still in
        // place. A type without a comma behind it writes a value with empty data.
        const uint32_t type = ParseValueType(dataText.substr(0, typeEnd));
        std::string data;
        std::optional<std::string> stored;
        if (typeEnd != std::string::npos) {
            const auto hexEnd = dataText.find(',', typeEnd + 1);
            // For "1,4142,410042" the type is 1, the data the two bytes "AB", and the third field
            // goes to OddStoredBytes, whose six digits pass its test.
            data = BytesFromHex(
                dataText.substr(typeEnd + 1, hexEnd == std::string::npos ? std::string::npos : hexEnd - typeEnd - 1));
            if (hexEnd != std::string::npos) {
                const auto storedEnd = dataText.find(',', hexEnd + 1);
                stored = OddStoredBytes(
                    type, dataText.substr(hexEnd + 1,
                                          storedEnd == std::string::npos ? std::string::npos : storedEnd - hexEnd - 1));
            }
        }

        // This runs before the renaming, so the value removed is the one with the name as dumped.
        if (registry_.ValueExists(name))
            registry_.DeleteValue(name);
        if (rekey_) {
            name = ReplaceText(name, oldId_, newId_);
            if (type == platform::registry::REG_SZ || type == platform::registry::REG_EXPAND_SZ) {
                // The text ends at its first zero byte, and exactly one is put back after the
                // replacement. REG_MULTI_SZ is kept out of this step because the cut would lose
                // all but its first string.
                data = ReplaceText(data.substr(0, data.find('\0')), oldId_, newId_) + '\0';
                stored.reset();  // the text is written anew
            }
        }
        // The stored bytes take precedence, since the ANSI data of the same line lacks the last
        // odd byte.
        if (stored)
            registry_.WriteStoredValue(name, type, *stored);
        else
            registry_.WriteValue(name, type, data);
    }

    TRegistry registry_{platform::registry::KEY_ALL_ACCESS};
    const std::string oldId_;
    const std::string newId_;
    const std::string newBase_;
    const std::optional<std::string> scope_;
    const bool rekey_;
    std::vector<std::string> scopeComponents_;
    // True only while value lines have a key to go to; a skipped key, a failed open or a change of
    // root leaves it false.
    bool keyOpen_ = false;
    std::string firstKeyPath_;
};

// The dump's lines; empty when the key path holds no backslash.
std::vector<std::string> DumpRegistryBranch(const std::string& keyPath, bool recursive) {
    const auto separator = keyPath.find('\\');
    if (separator == std::string::npos)
        return {};
    const std::string rootName = keyPath.substr(0, separator);
    TRegistry registry(platform::registry::KEY_READ);
    registry.RootKey = RootFromName(rootName);
    // The root name is repeated as given, even where RootFromName fell back to the current user;
    // an import falls back in the same way.
    std::vector<std::string> lines{kDumpRootLine + rootName};
    DumpKey(registry, keyPath.substr(separator + 1), recursive, lines);
    return lines;
}

}  // namespace

bool SaveRegistryBranch(const std::string& fileName, const std::string& keyPath, bool recursive) {
    const auto lines = DumpRegistryBranch(keyPath, recursive);
    // No lines means a key path without a backslash, which counts as success, so true does not
    // prove that a file was written.
    return lines.empty() || SaveLinesToFile(fileName, lines);
}

void ExportRegistryBranch(const std::string& fileName, const std::string& keyPath, bool recursive) {
    // The export's callers are not told; they look at the file they asked for.
    static_cast<void>(SaveRegistryBranch(fileName, keyPath, recursive));
}

void ImportRegistryLines(const std::vector<std::string>& lines, const std::string& oldId, const std::string& newId,
                         const std::string& newBase, const std::optional<std::string>& scope) {
    DumpImporter(oldId, newId, newBase, scope).Import(lines);
}

void ImportRegistryBranch(const std::string& fileName, const std::string& oldId, const std::string& newId,
                          const std::string& newBase, const std::optional<std::string>& scope) {
    const auto lines = LoadLinesFromFile(fileName);
    if (lines)
        ImportRegistryLines(*lines, oldId, newId, newBase, scope);
}

}  // namespace mailenv
