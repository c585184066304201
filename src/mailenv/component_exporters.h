#pragma once

#include <string>

// One exporter per registry component of an identity: each dumps its key into
// fileName (a Windows path) and answers the full key path it dumped, starting
// with "HKEY_CURRENT_USER\".
namespace mailenv {

std::string ExportMailKey(const std::string& fileName, const std::string& identityId);
// Only the values of the identity's "5.0" key, not its subkeys.
std::string ExportMainKey(const std::string& fileName, const std::string& identityId);
std::string ExportColumnsKey(const std::string& fileName, const std::string& identityId);
std::string ExportDontShowDialogsKey(const std::string& fileName, const std::string& identityId);
std::string ExportMailNoteKey(const std::string& fileName, const std::string& identityId);
std::string ExportNewsKey(const std::string& fileName, const std::string& identityId);
std::string ExportRulesKey(const std::string& fileName, const std::string& identityId);
std::string ExportSignaturesKey(const std::string& fileName, const std::string& identityId);
std::string ExportBlockSendersKey(const std::string& fileName, const std::string& identityId);
// The identity's own accounts key when it has one, else the shared one.
std::string ExportAccountsKey(const std::string& fileName, const std::string& identityId);

}  // namespace mailenv
