/*
 * Finds the further parts of a cabinet set by matching the names in the archive's folder, and
 * deletes an archive together with them.
 */
#include "catalog/archive_parts.h"

#include "catalog/archive_names.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"

namespace catalog {

std::vector<std::string> ArchivePartPaths(const std::string& archivePath) {
    const std::string folder = platform::FolderOf(archivePath);
    const std::string name = platform::FileNameOf(archivePath);
    std::vector<std::string> names;
    for (const platform::FileEntry& file : platform::FindFiles(folder, false))
        names.push_back(file.Name);
    std::vector<std::string> paths;
    for (const std::string& part : ArchivePartsAmong(name, names))
        paths.push_back(platform::JoinPath(folder, part));
    return paths;
}

bool DeleteArchive(const std::string& archivePath) {
    // An archive whose own file stays keeps its parts: it stays whole.
    const std::vector<std::string> parts = ArchivePartPaths(archivePath);
    platform::DeleteFile(archivePath);
    // Success is judged by whether the file is still there, so an archive already missing counts
    // as gone and its parts are deleted too.
    if (platform::FileExists(archivePath))
        return false;
    // These results are not looked at: true speaks for the archive's own file only.
    for (const std::string& part : parts)
        platform::DeleteFile(part);
    return true;
}

}  // namespace catalog
