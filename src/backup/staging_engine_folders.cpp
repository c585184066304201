#include "backup/staging_engine_folders.h"

#include "backup/staging_engine_child_path.h"
#include "backup/staging_engine_host_links.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace backup {

namespace {

// Resetting the attributes of a link would change the file it points to.
void DeleteAnyFile(const std::string& path) {
    if (!IsSymbolicLink(platform::ToHostPath(path)))
        platform::SetFileAttributes(path, platform::FILE_ATTRIBUTE_ARCHIVE);
    platform::DeleteFile(path);
}

}  // namespace

std::string StagingFolderPath() {
    return platform::JoinPath(platform::ExpandEnvVars("%TEMP%"), "QUORVX33");
}

std::string PrepareStagingFolder() {
    const std::string folder = StagingFolderPath();
    if (!platform::DirectoryExists(folder))
        platform::ForceDirectories(folder);
    // The copies are the plain data of what may become an encrypted backup.
    ::chmod(platform::ToHostPath(folder).c_str(), 0700);
    EmptyFolder(folder);
    return folder;
}

void RemoveStagingFolder() {
    const std::string folder = StagingFolderPath();
    if (!platform::DirectoryExists(folder))
        return;
    EmptyFolder(folder);
    platform::RemoveDirectory(folder);
}

void EmptyFolder(const std::string& folder) {
    // By host paths below the folder's, found once: a staging folder of a
    // hundred thousand entries is emptied without looking up each name again.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(platform::ToHostPath(folder), error), end; !error && entry != end;
         entry.increment(error)) {
        // The kinds come with the listing, so a link is not followed to learn
        // what it points to: removing it leaves that alone, folder or file.
        std::error_code kindError;
        if (entry->is_symlink(kindError) || !entry->is_directory(kindError))
            ::unlink(entry->path().c_str());
    }
}

void DeleteFolderTree(const std::string& folder) {
    for (const platform::FileEntry& entry : platform::FindFiles(folder, true)) {
        const std::string path = ChildPath(folder, entry.Name);
        if ((entry.Attributes & platform::FILE_ATTRIBUTE_DIRECTORY) && !IsSymbolicLink(platform::ToHostPath(path)))
            DeleteFolderTree(path);
        else
            DeleteAnyFile(path);
    }
    platform::SetFileAttributes(folder, platform::FILE_ATTRIBUTE_ARCHIVE);
    platform::RemoveDirectory(folder);
}

}  // namespace backup
