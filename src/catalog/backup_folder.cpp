#include "catalog/backup_folder.h"

#include <exception>

#include "mailenv/identities.h"
#include "mailenv/user_profiles.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"

namespace catalog {

namespace {

// Kept for the whole run of the program, touched only by the user-interface thread.
std::string configuredRoot;
std::string cachedFolder;

// The folder part of a path with its trailing backslash, "" when it has none.
std::string FolderPartOf(const std::string& path) {
    const std::size_t mark = path.find_last_of("\\:");
    return mark == std::string::npos ? std::string() : path.substr(0, mark + 1);
}

}  // namespace

std::string GetDefaultBackupFolder() {
    std::string myDocuments = mailenv::GetMyDocumentsFolder();
    if (myDocuments.size() < 4) myDocuments = "C:\\Backups";
    return FolderPartOf(platform::StripTrailingBackslash(myDocuments)) + "Quorvex Backups";
}

std::string GetBackupFolder() {
    if (!cachedFolder.empty()) return cachedFolder;
    try {
        cachedFolder = configuredRoot.empty()
                           ? GetDefaultBackupFolder()
                           : platform::JoinPath(configuredRoot, mailenv::Users().Current().AccountName);
        if (!platform::DirectoryExists(cachedFolder)) platform::CreateDirectory(cachedFolder);
    } catch (const std::exception&) {
        cachedFolder = "C:\\Backups";
        if (!platform::DirectoryExists(cachedFolder)) platform::ForceDirectories(cachedFolder);
    }
    return cachedFolder;
}

std::string SetBackupRoot(const std::string& root) {
    cachedFolder.clear();
    configuredRoot = root;
    return GetBackupFolder();
}

void UseBackupFolder(const std::string& folder) {
    cachedFolder = platform::StripTrailingBackslash(folder);
}

}  // namespace catalog
