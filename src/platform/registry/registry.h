#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {
class WinePrefix;
}

namespace platform::registry {

// The two hives the program uses: HKCU lives in <prefix>/user.reg,
// HKLM in <prefix>/system.reg, both in Wine's own text format.
enum HKEY : int { HKEY_CURRENT_USER = 1, HKEY_LOCAL_MACHINE = 2 };

constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;

enum RegAccess { KEY_READ, KEY_ALL_ACCESS };

}  // namespace platform::registry

// Raised for a damaged hive file (the message names the file and line), for a
// value read as the wrong type, and for a write that cannot be made safely
// (read-only access, the prefix's wineserver running, a failed save).
class ERegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The registry of a Wine prefix, used the way the class library's TRegistry is:
// pick RootKey, OpenKey, read or write values of the open key.
//
// String types are seen as the ANSI API sees them: UTF-8 bytes followed by the
// terminating NUL (REG_MULTI_SZ: each string NUL-terminated plus a final NUL),
// and sizes count those bytes. REG_DWORD data is 4 bytes little-endian.
//
// Parsed hives are shared between TRegistry objects and reloaded only when the
// file changes on disk. Writes go to that shared hive and reach the file on
// Flush() or when the last writer is destroyed; a save writes a temporary file
// beside the hive and renames it over, keeping every untouched key's text.
class TRegistry {
public:
    // Without a prefix: platform::CurrentPrefix().
    explicit TRegistry(platform::registry::RegAccess access = platform::registry::KEY_ALL_ACCESS);
    explicit TRegistry(const platform::WinePrefix& prefix,
                       platform::registry::RegAccess access = platform::registry::KEY_ALL_ACCESS);
    ~TRegistry();  // closes the key and saves pending writes; never throws
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    platform::registry::HKEY RootKey = platform::registry::HKEY_CURRENT_USER;

    // Path relative to RootKey, components separated by backslashes, matched
    // without regard to case. False when the key is absent and canCreate is
    // false, or when creating it is asked for on a KEY_READ registry.
    bool OpenKey(const std::string& key, bool canCreate);
    void CloseKey();
    // The open key's path as the hive spells it; "" when none is open.
    std::string CurrentPath() const;
    bool KeyExists(const std::string& key) const;

    // Subkeys and values of the open key in file order; "" names the default value.
    std::vector<std::string> GetKeyNames() const;
    std::vector<std::string> GetValueNames() const;
    bool HasSubKeys() const;

    bool ValueExists(const std::string& name) const;
    int GetDataSize(const std::string& name) const;  // bytes; -1 when absent
    bool ReadValue(const std::string& name, uint32_t& type, std::string& data) const;
    // "" when absent; REG_SZ and REG_EXPAND_SZ only (without the NUL), any other
    // type throws "Invalid data type for '<name>'".
    std::string ReadString(const std::string& name) const;
    // REG_DWORD != 0; false when absent; any other type throws.
    bool ReadBool(const std::string& name) const;

    // Raw data in the form ReadValue gives. Throws ERegistryError when no key is
    // open, on KEY_READ, or while the prefix's wineserver runs.
    void WriteValue(const std::string& name, uint32_t type, const std::string& data);
    // The data as the hive stores it, the form the wide registry calls use:
    // string types as UTF-16LE bytes, whatever their count (an odd one, which
    // the ANSI form cannot carry, included). Writing throws as WriteValue does.
    bool ReadStoredValue(const std::string& name, uint32_t& type, std::string& data) const;
    void WriteStoredValue(const std::string& name, uint32_t type, const std::string& data);
    void WriteString(const std::string& name, const std::string& text);  // REG_SZ
    bool DeleteValue(const std::string& name);

    // Saves the hive(s) this object changed; throws ERegistryError on failure.
    void Flush();

private:
    struct State;
    std::unique_ptr<State> state_;
};
