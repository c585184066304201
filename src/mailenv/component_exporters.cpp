/*
 * Builds the full registry path of one part of an identity's settings, has ExportRegistryBranch
 * dump it into the given file and returns that path. The public functions differ only in the key
 * they choose and in whether its subkeys go along; the dump itself always happens in ExportKey.
 */
#include "mailenv/component_exporters.h"

#include "mailenv/identities.h"
#include "mailenv/registry_dump.h"

namespace mailenv {

namespace {

const char kCurrentUser[] = "HKEY_CURRENT_USER\\";

std::string IdentityMainKey(const std::string& identityId) {
    // The path ends without a backslash, so the subkeys given to ExportSubkey start with one.
    return kCurrentUser + std::string("Identities\\") + identityId + "\\Software\\Microsoft\\Outlook Express\\5.0";
}

std::string ExportKey(const std::string& fileName, const std::string& keyPath, bool recursive) {
    ExportRegistryBranch(fileName, keyPath, recursive);
    return keyPath;
}

std::string ExportSubkey(const std::string& fileName, const std::string& identityId, const char* subkey) {
    return ExportKey(fileName, IdentityMainKey(identityId) + subkey, true);
}

}  // namespace

std::string ExportMailKey(const std::string& fileName, const std::string& identityId) {
    return ExportSubkey(fileName, identityId, "\\Mail");
}

std::string ExportMainKey(const std::string& fileName, const std::string& identityId) {
    // Not recursive, since the subkeys a backup keeps have exporters of their own and would
    // otherwise be dumped twice.
    return ExportKey(fileName, IdentityMainKey(identityId), false);
}

std::string ExportColumnsKey(const std::string& fileName, const std::string& identityId) {
    return ExportSubkey(fileName, identityId, "\\Columns");
}

std::string ExportDontShowDialogsKey(const std::string& fileName, const std::string& identityId) {
    return ExportSubkey(fileName, identityId, "\\Dont Show Dialogs");
}

std::string ExportMailNoteKey(const std::string& fileName, const std::string& identityId) {
    return ExportSubkey(fileName, identityId, "\\MailNote");
}

std::string ExportNewsKey(const std::string& fileName, const std::string& identityId) {
    return ExportSubkey(fileName, identityId, "\\News");
}

std::string ExportRulesKey(const std::string& fileName, const std::string& identityId) {
    return ExportSubkey(fileName, identityId, "\\Rules");
}

std::string ExportSignaturesKey(const std::string& fileName, const std::string& identityId) {
    return ExportSubkey(fileName, identityId, "\\signatures");
}

std::string ExportBlockSendersKey(const std::string& fileName, const std::string& identityId) {
    return ExportSubkey(fileName, identityId, "\\Block Senders");
}

std::string ExportAccountsKey(const std::string& fileName, const std::string& identityId) {
    // GetAccountsKey answers a path below the current user's root, so the root is put in front.
    // The returned path also tells the caller whether the identity's own key or the shared one was
    // dumped.
    return ExportKey(fileName, kCurrentUser + GetAccountsKey(identityId), true);
}

}  // namespace mailenv
