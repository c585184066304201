#include "catalog/backup_folder.h"

#include <stdexcept>

#include "mailenv/identities.h"
#include "mailenv/user_profiles.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/registry/registry.h"

namespace catalog {

namespace {

// Where archives go when the folder cannot be worked out, made when missing.
std::string FallbackBackupFolder() {
    const std::string folder = "C:\\Backups";
    if (!platform::DirectoryExists(folder))
        platform::ForceDirectories(folder);
    return folder;
}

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
    if (myDocuments.size() < 4)
        myDocuments = "C:\\Backups";
    return FolderPartOf(platform::StripTrailingBackslash(myDocuments)) + "Quorvex Backups";
}

std::string WorkOutBackupFolder() {
    return configuredRoot.empty() ? GetDefaultBackupFolder()
                                  : platform::JoinPath(configuredRoot, mailenv::Users().Current().AccountName);
}

std::string GetBackupFolder() {
    if (!cachedFolder.empty())
        return cachedFolder;
    try {
        cachedFolder = WorkOutBackupFolder();
        if (!platform::DirectoryExists(cachedFolder))
            platform::CreateDirectory(cachedFolder);
    } catch (const ERegistryError&) {
        cachedFolder = FallbackBackupFolder();
    } catch (const std::out_of_range&) {
        cachedFolder = FallbackBackupFolder();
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
