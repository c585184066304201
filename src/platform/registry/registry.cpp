#include "platform/registry/registry.h"

#include "platform/registry/hive_cache.h"
#include "platform/registry/text_encoding.h"
#include "platform/registry/wineserver_probe.h"
#include "platform/wine_prefix.h"

#include <algorithm>

using platform::registry::Hive;
using platform::registry::HiveCache;
using platform::registry::HKEY;
using platform::registry::HKEY_LOCAL_MACHINE;
using platform::registry::KEY_ALL_ACCESS;
using platform::registry::KEY_READ;
using platform::registry::KeyNode;
using platform::registry::REG_DWORD;
using platform::registry::REG_EXPAND_SZ;
using platform::registry::REG_MULTI_SZ;
using platform::registry::REG_SZ;
using platform::registry::RegAccess;
using platform::registry::RegistryValue;

namespace {

constexpr char kUserHeader[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
constexpr char kMachineHeader[] =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n";

bool IsStringType(uint32_t type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// Wine holds string types as UTF-16LE; the program sees them as UTF-8 with the
// terminating NUL, as the ANSI registry calls give them.
std::string ToStoredForm(uint32_t type, const std::string& data) {
    if (!IsStringType(type))
        return data;
    std::u16string units = platform::registry::Utf8ToUtf16(data);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// An odd last byte is no whole unit and is left out, as the ANSI calls do.
std::string ToProgramForm(uint32_t type, const std::string& stored) {
    if (!IsStringType(type))
        return stored;
    std::u16string units(stored.size() / 2, u'\0');
    for (std::size_t index = 0; index < units.size(); ++index)
        units[index] = static_cast<char16_t>(static_cast<unsigned char>(stored[2 * index]) |
                                             (static_cast<unsigned char>(stored[2 * index + 1]) << 8));
    return platform::registry::Utf16ToUtf8(units);
}

[[noreturn]] void FailInvalidType(const std::string& name) {
    throw ERegistryError("Invalid data type for '" + name + "'");
}

}  // namespace

struct TRegistry::State {
    std::filesystem::path prefixRoot;
    RegAccess access = KEY_ALL_ACCESS;
    std::shared_ptr<Hive> openHive;
    KeyNode* openKey = nullptr;
    std::vector<std::shared_ptr<Hive>> written;  // hives this object changed

    std::shared_ptr<Hive> HiveOf(HKEY root) const {
        platform::WinePrefix prefix(prefixRoot);
        if (root == HKEY_LOCAL_MACHINE)
            return HiveCache::Acquire(prefix.SystemHive(), kMachineHeader);
        return HiveCache::Acquire(prefix.UserHive(), kUserHeader);
    }

    // Called before the first change a write makes, so that nothing is changed
    // in memory that could not reach the file.
    void PrepareChange(const std::shared_ptr<Hive>& hive) {
        if (access == KEY_READ)
            throw ERegistryError("The registry was opened for reading only");
        if (platform::registry::WineserverRunning(hive->PrefixRoot()))
            throw ERegistryError("Cannot change the registry of \"" + hive->PrefixRoot().string() +
                                 "\": Wine is running in that prefix and would overwrite the change; "
                                 "close its programs (or run \"wineserver -k\") and try again");
        if (std::find(written.begin(), written.end(), hive) == written.end()) {
            written.push_back(hive);
            ++hive->writers;
        }
    }

    KeyNode* RequireOpenKey() const {
        if (!openKey)
            throw ERegistryError("No registry key is open");
        return openKey;
    }
};

TRegistry::TRegistry(RegAccess access) : TRegistry(platform::CurrentPrefix(), access) {}

TRegistry::TRegistry(const platform::WinePrefix& prefix, RegAccess access) : state_(std::make_unique<State>()) {
    state_->prefixRoot = prefix.Root();
    state_->access = access;
}

TRegistry::~TRegistry() {
    CloseKey();
    for (auto& hive : state_->written) {
        if (--hive->writers == 0) {
            try {
                HiveCache::Save(*hive);
            } catch (...) {
                // A destructor cannot report; callers that must know use Flush().
            }
        }
    }
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    std::shared_ptr<Hive> hive = state_->HiveOf(RootKey);
    KeyNode* node = hive->Find(key);
    if (!node) {
        if (!canCreate || state_->access == KEY_READ || !Hive::IsCreatablePath(key))
            return false;
        state_->PrepareChange(hive);
        node = hive->Create(key, std::chrono::system_clock::now());
    }
    state_->openHive = hive;
    state_->openKey = node;
    return true;
}

void TRegistry::CloseKey() {
    state_->openKey = nullptr;
    state_->openHive.reset();
}

std::string TRegistry::CurrentPath() const {
    return state_->openKey ? state_->openHive->PathOf(state_->openKey) : std::string();
}

bool TRegistry::KeyExists(const std::string& key) const {
    return state_->HiveOf(RootKey)->Find(key) != nullptr;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
    std::vector<std::string> names;
    if (!state_->openKey)
        return names;
    for (const KeyNode* child : state_->openKey->children)
        names.push_back(child->name);
    return names;
}

std::vector<std::string> TRegistry::GetValueNames() const {
    std::vector<std::string> names;
    if (!state_->openKey)
        return names;
    for (const RegistryValue& value : state_->openHive->Values(state_->openKey))
        names.push_back(value.name);
    return names;
}

bool TRegistry::HasSubKeys() const {
    return state_->openKey && !state_->openKey->children.empty();
}

bool TRegistry::ValueExists(const std::string& name) const {
    return state_->openKey && state_->openHive->FindValue(state_->openKey, name);
}

int TRegistry::GetDataSize(const std::string& name) const {
    uint32_t type = 0;
    std::string data;
    if (!ReadValue(name, type, data))
        return -1;
    return static_cast<int>(data.size());
}

bool TRegistry::ReadValue(const std::string& name, uint32_t& type, std::string& data) const {
    if (!ReadStoredValue(name, type, data))
        return false;
    data = ToProgramForm(type, data);
    return true;
}

bool TRegistry::ReadStoredValue(const std::string& name, uint32_t& type, std::string& data) const {
    if (!state_->openKey)
        return false;
    const RegistryValue* value = state_->openHive->FindValue(state_->openKey, name);
    if (!value)
        return false;
    type = value->type;
    data = value->data;
    return true;
}

std::string TRegistry::ReadString(const std::string& name) const {
    uint32_t type = 0;
    std::string data;
    if (!ReadValue(name, type, data))
        return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        FailInvalidType(name);
    return data.substr(0, data.find('\0'));
}

bool TRegistry::ReadBool(const std::string& name) const {
    uint32_t type = 0;
    std::string data;
    if (!ReadValue(name, type, data))
        return false;
    if (type != REG_DWORD)
        FailInvalidType(name);
    return std::any_of(data.begin(), data.begin() + static_cast<long>(std::min<std::size_t>(data.size(), 4)),
                       [](char byte) { return byte != 0; });
}

void TRegistry::WriteValue(const std::string& name, uint32_t type, const std::string& data) {
    WriteStoredValue(name, type, ToStoredForm(type, data));
}

void TRegistry::WriteStoredValue(const std::string& name, uint32_t type, const std::string& data) {
    KeyNode* node = state_->RequireOpenKey();
    Hive& hive = *state_->openHive;
    RegistryValue value{name, type, data};
    const RegistryValue* existing = hive.FindValue(node, name);
    if (existing && existing->type == value.type && existing->data == value.data)
        return;
    state_->PrepareChange(state_->openHive);
    hive.SetValue(node, std::move(value), std::chrono::system_clock::now());
}

void TRegistry::WriteString(const std::string& name, const std::string& text) {
    WriteValue(name, REG_SZ, text + '\0');
}

bool TRegistry::DeleteValue(const std::string& name) {
    if (!state_->openKey || state_->access == KEY_READ)
        return false;
    Hive& hive = *state_->openHive;
    if (!hive.FindValue(state_->openKey, name))
        return false;
    state_->PrepareChange(state_->openHive);
    return hive.DeleteValue(state_->openKey, name, std::chrono::system_clock::now());
}

void TRegistry::Flush() {
    for (auto& hive : state_->written)
        HiveCache::Save(*hive);
}
