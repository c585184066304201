#pragma once

#include <string>
#include <vector>

// Where the mail client and the shell keep the current user's data. Every
// answer is read from HKEY_CURRENT_USER at the moment of the call; nothing is
// created and nothing cached. A missing key or value gives the empty text.
namespace mailenv {

// A value of the Explorer "Shell Folders" key as stored, not expanded.
std::string GetShellFolder(const std::string& valueName);
std::string GetMyDocumentsFolder();
std::string GetFavoritesFolder();

// The default value of the "Wab File Name" key, expanded.
std::string GetAddressBookFile();

// Ids of the identities that name a message store folder, in registry order;
// an identity without one does not exist for the program.
void GetIdentityList(std::vector<std::string>& list);

std::string GetIdentityUserName(const std::string& identityId);
// The identity's message store folder, expanded.
std::string GetIdentityStoreRoot(const std::string& identityId);
// The identity's own accounts key when it has one, else the shared one;
// relative to HKEY_CURRENT_USER, without a root name.
std::string GetAccountsKey(const std::string& identityId);

}  // namespace mailenv
