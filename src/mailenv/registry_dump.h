#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The registry branch dump: a text file of CR LF lines whose first byte is the
// kind (0x04 root, 0x05 key relative to the root, 0x06 value: name, 0x03,
// "<type>,<hex bytes>"), keys in depth-first pre-order. A string value whose
// stored (UTF-16) byte count is odd adds ",<hex of the stored bytes>", so the
// last byte its ANSI form cannot carry survives an import.
namespace mailenv {

constexpr char kDumpRootLine = '\x04';
constexpr char kDumpKeyLine = '\x05';
constexpr char kDumpValueLine = '\x06';
constexpr char kDumpFieldSeparator = '\x03';

// A value line whose type field is not a decimal number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the dump of KeyPath ("<root name>\<key path>") at the Windows path
// fileName; nothing is written for a key path without a backslash. False when
// the file cannot be written (no partial file is left behind).
[[nodiscard]] bool SaveRegistryBranch(const std::string& fileName, const std::string& keyPath, bool recursive);
// The same, where a file that cannot be saved is not reported.
void ExportRegistryBranch(const std::string& fileName, const std::string& keyPath, bool recursive);

// Writes a dump's keys and values into the registry, merging with what is
// there. With oldId and newId both set and different, oldId is replaced by
// newId in key paths, value names and REG_SZ / REG_EXPAND_SZ texts. A non-empty
// newBase re-roots the dump so that its first key becomes newBase.
//
// scope, when given, is a key path under HKEY_CURRENT_USER outside of which
// nothing is written: keys that land elsewhere (HKEY_LOCAL_MACHINE included)
// are skipped with their values. Throws EConvertError on a value line whose
// type is not a decimal number, and ERegistryError when the writes cannot be
// saved; what was written before stays written.
void ImportRegistryLines(const std::vector<std::string>& lines, const std::string& oldId, const std::string& newId,
                         const std::string& newBase, const std::optional<std::string>& scope = std::nullopt);
// The same from the dump file at the Windows path fileName; a missing file
// imports nothing.
void ImportRegistryBranch(const std::string& fileName, const std::string& oldId, const std::string& newId,
                          const std::string& newBase, const std::optional<std::string>& scope = std::nullopt);

}  // namespace mailenv
