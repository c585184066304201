/*
 * Looks up in the current user's registry which mail identities exist, where their stores and
 * accounts are, and where the user's folders and address book lie. Single values are read through
 * ReadUserString, so an absent key or value reaches callers as an empty string and not as an
 * error. Nothing is cached, so each call sees the registry as it is then.
 */
#include "mailenv/identities.h"

#include "platform/path_helpers.h"
#include "platform/registry/registry.h"

namespace mailenv {

namespace {

const char kShellFoldersKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const char kAddressBookKey[] = "Software\\Microsoft\\WAB\\WAB4\\Wab File Name";
const char kIdentitiesKey[] = "Identities";
const char kSharedAccountsKey[] = "Software\\Microsoft\\Internet Account Manager\\Accounts";

std::string IdentityKey(const std::string& identityId) {
    return std::string(kIdentitiesKey) + "\\" + identityId;
}

// One string value of an HKCU key, or "" when the key or value is absent.
std::string ReadUserString(const std::string& key, const std::string& valueName) {
    TRegistry registry(platform::registry::KEY_READ);
    registry.RootKey = platform::registry::HKEY_CURRENT_USER;
    // The false keeps OpenKey from creating a missing key, so looking never changes the registry.
    if (!registry.OpenKey(key, false))
        return {};
    std::string result;
    if (registry.ValueExists(valueName))
        result = registry.ReadString(valueName);
    registry.CloseKey();
    return result;
}

}  // namespace

std::string GetShellFolder(const std::string& valueName) {
    return ReadUserString(kShellFoldersKey, valueName);
}

std::string GetMyDocumentsFolder() {
    return GetShellFolder("Personal");
}

std::string GetFavoritesFolder() {
    return GetShellFolder("Favorites");
}

std::string GetAddressBookFile() {
    // The stored path may contain environment variables, so it is expanded, as the store root is;
    // shell folders are returned as stored.
    return platform::ExpandEnvVars(ReadUserString(kAddressBookKey, ""));
}

void GetIdentityList(std::vector<std::string>& list) {
    list.clear();
    std::vector<std::string> names;
    {
        // The names are copied and the key closed before the loop below opens a key for each
        // identity.
        TRegistry registry(platform::registry::KEY_READ);
        registry.RootKey = platform::registry::HKEY_CURRENT_USER;
        if (!registry.OpenKey(kIdentitiesKey, false))
            return;
        names = registry.GetKeyNames();
        registry.CloseKey();
    }
    // An identity without a store root is left out, so callers never see it in the list.
    for (const auto& name : names)
        if (!GetIdentityStoreRoot(name).empty())
            list.push_back(name);
}

std::string GetIdentityUserName(const std::string& identityId) {
    return ReadUserString(IdentityKey(identityId), "Username");
}

std::string GetIdentityStoreRoot(const std::string& identityId) {
    const std::string key = IdentityKey(identityId) + "\\Software\\Microsoft\\Outlook Express\\5.0";
    return platform::ExpandEnvVars(ReadUserString(key, "Store Root"));
}

std::string GetAccountsKey(const std::string& identityId) {
    const std::string ownKey = IdentityKey(identityId) + "\\" + kSharedAccountsKey;
    TRegistry registry(platform::registry::KEY_READ);
    registry.RootKey = platform::registry::HKEY_CURRENT_USER;
    // The key is opened only to learn whether it exists. Either result is relative to the current
    // user's root, which a caller needing a full path must add.
    if (registry.OpenKey(ownKey, false)) {
        registry.CloseKey();
        return ownKey;
    }
    return kSharedAccountsKey;
}

}  // namespace mailenv
