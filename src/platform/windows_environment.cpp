/*
 * Answers from the Wine prefix's registry what a Windows program would ask the system: environment
 * variables, the Windows version and the account name for a SID; the user name comes from the
 * host's account. The registry helpers turn a missing or unreadable key into an empty list, so the
 * callers fall back to defaults or to nothing. For each query about variables a new Environment is
 * filled key by key, where later keys override earlier ones and references see only what was set
 * before them.
 */
#include "platform/windows_environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/registry/registry.h"
#include "platform/text_case.h"
#include "platform/wine_prefix.h"

namespace platform {

namespace {

constexpr const char* kSystemEnvironmentKey = "System\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const char* kUserEnvironmentKey = "Environment";
constexpr const char* kVolatileEnvironmentKey = "Volatile Environment";
constexpr const char* kCurrentVersionKey = "Software\\Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kProfileListKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";

// data holds the raw bytes whatever the type is, so the type has to be checked before they are
// read as text.
struct RegistryValue {
    std::string name;
    uint32_t type = registry::REG_NONE;
    std::string data;
};

// Every value of one key; none when the key or its hive cannot be read, as a
// missing key is no error for the calls built on it.
std::vector<RegistryValue> ReadValues(registry::HKEY root, const char* key) {
    std::vector<RegistryValue> values;
    try {
        TRegistry registry(CurrentPrefix(), registry::KEY_READ);
        registry.RootKey = root;
        if (!registry.OpenKey(key, false))
            return values;
        for (const std::string& name : registry.GetValueNames()) {
            RegistryValue value;
            value.name = name;
            // A value that cannot be read is left out; the others still count.
            if (registry.ReadValue(name, value.type, value.data))
                values.push_back(std::move(value));
        }
    } catch (const ERegistryError&) {
        // An error part way through drops what was already read, so callers do not work with a
        // part of the key.
        values.clear();
    }
    return values;
}

// Gives back a copy, so callers can search the temporary list that ReadValues returns and keep the
// result.
std::optional<RegistryValue> FindValue(const std::vector<RegistryValue>& values, std::string_view name) {
    for (const RegistryValue& value : values) {
        if (EqualIgnoringCase(value.name, name))
            return value;
    }
    return std::nullopt;
}

// String data as the ANSI call gives it ends with its NUL; the text stops there.
std::string Text(const RegistryValue& value) {
    // With no NUL in the data, find gives npos and substr takes the whole of it.
    return value.data.substr(0, value.data.find('\0'));
}

bool IsString(const RegistryValue& value) {
    return value.type == registry::REG_SZ || value.type == registry::REG_EXPAND_SZ;
}

std::optional<uint32_t> Dword(const RegistryValue& value) {
    if (value.type != registry::REG_DWORD || value.data.size() < 4)
        return std::nullopt;
    uint32_t number = 0;
    // The data is little-endian, so the highest byte is taken first: 0A 00 00 00 gives 10. The
    // unsigned cast keeps bytes from 0x80 up from being sign-extended over the rest.
    for (int index = 3; index >= 0; --index)
        number = (number << 8) | static_cast<unsigned char>(value.data[static_cast<size_t>(index)]);
    return number;
}

// Leading decimal digits; nullopt when there are none.
std::optional<uint32_t> LeadingNumber(std::string_view text, size_t& position) {
    // position is left on the first character after the digits: "6.1" read from 0 gives 6 and
    // leaves position at 1, on the dot, where GetVersion goes on.
    const size_t start = position;
    uint64_t number = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
        number = number * 10 + static_cast<uint64_t>(text[position] - '0');
        // Tested after each digit, so number is at most UINT32_MAX before the next multiplication
        // and cannot overflow its 64 bits.
        if (number > UINT32_MAX)
            return std::nullopt;
        ++position;
    }
    if (position == start)
        return std::nullopt;
    return static_cast<uint32_t>(number);
}

std::string LastFolderName(std::string path) {
    while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// Variables in the order they were first set. Set keeps the names unique without regard to case,
// which is why Find can stop at its first match.
class Environment {
public:
    // The pointer leads into the list, so it must not be used after a later Set, which may move or
    // replace the string.
    const std::string* Find(std::string_view name) const {
        for (const auto& [variable, value] : variables_) {
            if (EqualIgnoringCase(variable, name))
                return &value;
        }
        return nullptr;
    }

    void Set(const std::string& name, std::string value) {
        for (auto& [variable, existing] : variables_) {
            if (EqualIgnoringCase(variable, name)) {
                // Only the value changes: after "SystemRoot", setting "SYSTEMROOT" keeps the first
                // spelling of the name.
                existing = std::move(value);
                return;
            }
        }
        variables_.emplace_back(name, std::move(value));
    }

    // As Wine expands: a reference whose name is undefined (or empty, "%%")
    // is copied whole and scanning resumes after its closing "%"; a "%" with
    // no closing one is copied with the rest of the text.
    std::string Expand(std::string_view text) const {
        std::string result;
        size_t position = 0;
        // With windir as C:\windows and zz undefined, "%windir%\a%zz%" becomes "C:\windows\a%zz%".
        // Inserted values go straight to result and are not scanned again, so a value that names
        // itself cannot loop.
        while (position < text.size()) {
            const size_t open = text.find('%', position);
            if (open == std::string_view::npos) {
                result.append(text.substr(position));
                break;
            }
            result.append(text.substr(position, open - position));
            const size_t close = text.find('%', open + 1);
            if (close == std::string_view::npos) {
                result.append(text.substr(open));
                break;
            }
            const std::string_view name = text.substr(open + 1, close - open - 1);
            const std::string* value = name.empty() ? nullptr : Find(name);
            if (value)
                result.append(*value);
            else
                result.append(text.substr(open, close - open + 1));
            position = close + 1;
        }
        return result;
    }

    // Plain strings first, then REG_EXPAND_SZ values expanded with what is set
    // by then, as Wine does for each environment key.
    void AddKey(registry::HKEY root, const char* key, bool appendPath) {
        const std::vector<RegistryValue> values = ReadValues(root, key);
        // Two passes let an expandable value refer to a plain one of the same key wherever it is
        // listed. Among expandable values the listed order counts, and other types are passed
        // over.
        for (uint32_t type : {registry::REG_SZ, registry::REG_EXPAND_SZ}) {
            for (const RegistryValue& value : values) {
                if (value.type != type || value.name.empty())
                    continue;
                std::string text = type == registry::REG_EXPAND_SZ ? Expand(Text(value)) : Text(value);
                const std::string* path = Find("PATH");
                // The user's PATH extends the one already set instead of replacing it:
                // "C:\windows" and then "D:\bin" give "C:\windows;D:\bin".
                if (appendPath && path && !path->empty() && EqualIgnoringCase(value.name, "PATH"))
                    text = *path + ";" + text;
                Set(value.name, std::move(text));
            }
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> variables_;
};

// The profile folder of the user named `userName`: the ProfileImagePath whose
// last folder carries that name.
std::optional<std::string> ProfileFolderOf(const std::string& userName, const Environment& environment) {
    std::vector<std::string> keys;
    try {
        TRegistry registry(CurrentPrefix(), registry::KEY_READ);
        registry.RootKey = registry::HKEY_LOCAL_MACHINE;
        if (registry.OpenKey(kProfileListKey, false))
            keys = registry.GetKeyNames();
    } catch (const ERegistryError&) {
        return std::nullopt;
    }
    for (const std::string& key : keys) {
        const std::string path = std::string(kProfileListKey) + "\\" + key;
        const std::optional<RegistryValue> image =
            FindValue(ReadValues(registry::HKEY_LOCAL_MACHINE, path.c_str()), "ProfileImagePath");
        if (!image || !IsString(*image))
            continue;
        // The stored path may hold references, so it is expanded with the variables set so far;
        // the expanded form is also what becomes USERPROFILE.
        const std::string folder = environment.Expand(Text(*image));
        if (EqualIgnoringCase(LastFolderName(folder), userName))
            return folder;
    }
    return std::nullopt;
}

// The order matters. The first three variables are there for registry values to refer to, the
// system key is read before the profile path is expanded with it, and USERPROFILE is set before
// the user's keys, so that a value such as "%USERPROFILE%\Temp" resolves.
Environment BuildEnvironment() {
    Environment environment;
    const std::string userName = GetUserName();
    environment.Set("SystemRoot", "C:\\windows");
    environment.Set("windir", "C:\\windows");
    environment.Set("USERNAME", userName);
    environment.AddKey(registry::HKEY_LOCAL_MACHINE, kSystemEnvironmentKey, false);
    environment.Set("USERPROFILE", ProfileFolderOf(userName, environment).value_or("C:\\users\\" + userName));
    environment.AddKey(registry::HKEY_CURRENT_USER, kUserEnvironmentKey, true);
    // Read last, so its values win; a PATH here would replace the joined one.
    environment.AddKey(registry::HKEY_CURRENT_USER, kVolatileEnvironmentKey, false);
    return environment;
}

}  // namespace

std::string ExpandEnvironmentStrings(std::string_view text) {
    return BuildEnvironment().Expand(text);
}

std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
    const Environment environment = BuildEnvironment();
    // The value is copied out, as the environment it belongs to ends with this call.
    if (const std::string* value = environment.Find(name))
        return *value;
    return std::nullopt;
}

std::string GetUserName() {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // The name found lies in buffer and is copied into the returned string before buffer goes. No
    // entry, or one too large for the buffer, leads to USER, and without that to an empty name.
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user ? user : "";
}

WindowsVersion GetVersion() {
    const std::vector<RegistryValue> values = ReadValues(registry::HKEY_LOCAL_MACHINE, kCurrentVersionKey);
    WindowsVersion version;
    std::optional<uint32_t> major, minor;
    // The numeric values come first because Windows 10 leaves the CurrentVersion text at "6.3".
    if (const auto value = FindValue(values, "CurrentMajorVersionNumber"))
        major = Dword(*value);
    if (const auto value = FindValue(values, "CurrentMinorVersionNumber"))
        minor = Dword(*value);
    if (!major) {
        if (const auto value = FindValue(values, "CurrentVersion"); value && IsString(*value)) {
            const std::string text = Text(*value);
            size_t position = 0;
            // "6.3" gives major 6, stops at the dot, and then gives minor 3. Text that does not
            // start with a digit leaves major unset, which leads to the default below.
            major = LeadingNumber(text, position);
            if (major && position < text.size() && text[position] == '.') {
                ++position;
                minor = LeadingNumber(text, position);
            }
        }
    }
    if (!major) {
        version.Major = 6;  // Wine's default, Windows 7 SP1
        version.Minor = 1;
        version.Build = 7601;
        return version;
    }
    version.Major = *major;
    version.Minor = minor.value_or(0);
    if (const auto value = FindValue(values, "CurrentBuildNumber"); value && IsString(*value)) {
        size_t position = 0;
        // Digits at the start are enough; text without them, or with a number beyond 32 bits,
        // gives build 0.
        version.Build = LeadingNumber(Text(*value), position).value_or(0);
    }
    return version;
}

std::optional<std::string> LookupAccountSid(uint8_t authority, const std::vector<uint32_t>& subAuthorities) {
    // Authority 5 with 21, 1, 2, 3 and 1000 gives "S-1-5-21-1-2-3-1000", the name of that
    // account's key in the profile list.
    std::string sid = "S-1-" + std::to_string(authority);
    for (uint32_t subAuthority : subAuthorities)
        sid += "-" + std::to_string(subAuthority);
    const std::string key = std::string(kProfileListKey) + "\\" + sid;
    const std::optional<RegistryValue> image =
        FindValue(ReadValues(registry::HKEY_LOCAL_MACHINE, key.c_str()), "ProfileImagePath");
    if (!image || !IsString(*image))
        return std::nullopt;
    const std::string name = LastFolderName(Text(*image));
    if (name.empty())
        return std::nullopt;
    return name;
}

}  // namespace platform
