/*
 * Builds the list of user profiles from the machine's registry and marks the entry of the user who
 * runs the program. Refresh starts with a default entry as the current one, adds an entry for each
 * profile key that has both a path and an account name, and moves the mark when an account matches
 * the running user. The 9x family and NT differ in where the list lies and in what its key names
 * are: user names on the one, SID texts that must be looked up on the other. After Clear there is
 * no current entry until Refresh runs again.
 */
#include "mailenv/user_profiles.h"

#include "mailenv/windows_version.h"
#include "platform/path_helpers.h"
#include "platform/registry/registry.h"
#include "platform/text_case.h"
#include "platform/windows_environment.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace mailenv {

namespace {

const char kNineXProfileList[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ProfileList";
const char kNtProfileList[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
const char kDefaultEntry[] = ".default";
constexpr std::size_t kUserNameBufferSize = 256;
constexpr std::size_t kMaxSubAuthorities = 8;
constexpr uint8_t kNtAuthority = 5;

std::string TrimControls(const std::string& text) {
    // Codes 0 to 32 count as blank. The cast keeps characters above 127, negative where char is
    // signed, from being trimmed too.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    auto first = std::find_if_not(text.begin(), text.end(), isBlank);
    auto last = std::find_if_not(text.rbegin(), text.rend(), isBlank).base();
    // In a text of nothing but blanks first stops at the end and last at the beginning, and the
    // result is empty.
    return first < last ? std::string(first, last) : std::string();
}

std::string CurrentUserName(bool nineX) {
    if (nineX) {
        TRegistry registry(platform::registry::KEY_READ);
        registry.RootKey = platform::registry::HKEY_LOCAL_MACHINE;
        if (!registry.OpenKey("System\\CurrentControlSet\\control", false))
            return {};
        return registry.ReadString("Current User");
    }
    const std::string name = platform::GetUserName();
    // A buffer of 256 holds 255 characters and the terminator; a longer name is treated as
    // unknown.
    if (name.size() >= kUserNameBufferSize)
        return {};
    return TrimControls(name);
}

std::vector<std::string> ProfileKeys(bool nineX) {
    TRegistry registry(platform::registry::KEY_READ);
    registry.RootKey = platform::registry::HKEY_LOCAL_MACHINE;
    if (nineX) {
        if (!registry.OpenKey("Network\\Logon", false))
            return {};
        // On 9x the list counts only while this switch is on; a missing value means off.
        const bool profilesOn = registry.ValueExists("UserProfiles") && registry.ReadBool("UserProfiles");
        registry.CloseKey();
        if (!profilesOn)
            return {};
    }
    if (!registry.OpenKey(nineX ? kNineXProfileList : kNtProfileList, false))
        return {};
    auto keys = registry.GetKeyNames();
    // Sorted without regard to case, with the exact text deciding between names that differ in
    // case alone, so the order of the entries does not depend on how the registry lists its keys.
    std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
        const auto upperA = platform::AsciiUpperCase(a), upperB = platform::AsciiUpperCase(b);
        return upperA != upperB ? upperA < upperB : a < b;
    });
    return keys;
}

std::string ProfilePath(bool nineX, const std::string& key) {
    TRegistry registry(platform::registry::KEY_READ);
    registry.RootKey = platform::registry::HKEY_LOCAL_MACHINE;
    if (!registry.OpenKey(std::string(nineX ? kNineXProfileList : kNtProfileList) + "\\" + key, false))
        return {};
    return platform::ExpandEnvVars(registry.ReadString("ProfileImagePath"));
}

// One part that is empty or holds anything but digits makes SidStringToAccountName give up on the
// whole SID.
bool ParseSubAuthority(const std::string& text, uint32_t& value) {
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

std::string SidStringToAccountName(const std::string& sid) {
    if (sid.size() <= 6)
        return {};
    std::vector<std::string> parts;
    // Drops the "S-1-5-" in front; the lookup gets the 5 as kNtAuthority. S-1-5-21-1-2-3-500
    // leaves five parts and is looked up, S-1-5-18 leaves one and is not.
    const std::string rest = sid.substr(6);
    std::size_t start = 0;
    // The last part has no dash behind it, so the loop ends only after storing it. Two dashes in a
    // row store an empty part, which is refused later.
    for (auto dash = rest.find('-');; dash = rest.find('-', start)) {
        parts.push_back(rest.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos)
            break;
        start = dash + 1;
    }
    // Short, well-known SIDs have no account; more sub-authorities than a SID
    // can hold name no account either.
    if (parts.size() <= 4 || parts.size() > kMaxSubAuthorities)
        return {};
    std::vector<uint32_t> subAuthorities;
    for (const auto& part : parts) {
        uint32_t value = 0;
        if (!ParseSubAuthority(part, value))
            return {};
        subAuthorities.push_back(value);
    }
    return platform::LookupAccountSid(kNtAuthority, subAuthorities).value_or(std::string());
}

TUserList::TUserList(int winVersion) : winVersion_(winVersion) {
    Refresh();
}

TUserList::TUserList() : TUserList(WinVersion()) {}

void TUserList::Clear() {
    items_.clear();
    currentIndex_ = -1;
}

int TUserList::AddUser(const std::string& accountName, const std::string& keyName, const std::string& profilePath) {
    // Each entry has its own allocation, so references from Items and Current survive the vector's
    // growth; Clear and Refresh end them.
    items_.push_back(std::make_unique<TUser>(TUser{profilePath, accountName, keyName}));
    return Count() - 1;
}

const TUser& TUserList::Current() const {
    if (currentIndex_ < 0)
        throw std::out_of_range("No current user");
    return *items_[static_cast<std::size_t>(currentIndex_)];
}

void TUserList::Refresh() {
    Clear();
    // The default entry has index 0 and stays current unless a profile matches, so Current works
    // even when no profile can be read.
    currentIndex_ = AddUser(kDefaultEntry, kDefaultEntry, "");
    const bool nineX = IsWin9xCode(winVersion_);
    const std::string currentName = CurrentUserName(nineX);
    const std::string upperCurrentName = platform::AsciiUpperCase(currentName);
    for (const auto& key : ProfileKeys(nineX)) {
        const std::string profilePath = ProfilePath(nineX, key);
        if (profilePath.empty())
            continue;
        const std::string accountName = nineX ? key : SidStringToAccountName(key);
        if (accountName.empty())
            continue;
        const int index = AddUser(accountName, key, profilePath);
        // The loop runs on after a match, so among several entries with the same account name the
        // last in key order becomes current.
        if (platform::AsciiUpperCase(accountName) == upperCurrentName)
            currentIndex_ = index;
    }
    TUser& current = *items_[static_cast<std::size_t>(currentIndex_)];
    // This holds only when no profile matched: the default entry then takes the user's name but
    // keeps its ".default" key and empty path. If the name is unknown too, it stays ".default".
    if (!currentName.empty() && platform::AsciiUpperCase(current.AccountName) != upperCurrentName)
        current.AccountName = currentName;
}

TUserList& Users() {
    // Built on the first call and kept; later changes to the profiles show only after another
    // Refresh.
    static TUserList users;
    return users;
}

}  // namespace mailenv
