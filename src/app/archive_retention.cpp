/*
 * Thins a backup folder to its newest archives. Catalogue entries that do not prove to be archives
 * on disk are dropped first, so they neither fill the quota nor get deleted; the rest are walked
 * from the newest, kept until the quota is full and deleted from there on.
 */
#include "app/archive_retention.h"

#include "app/backup_catalogue.h"
#include "catalog/archive_names.h"
#include "catalog/archive_parts.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"

#include <algorithm>

namespace app {

RetentionResult RemoveOldArchives(const std::string& folder, int keep, const std::string& keptArchive) {
    std::vector<CatalogueEntry> archives;
    for (CatalogueEntry& entry : ReadBackupCatalogue(folder)) {
        const std::string path = platform::JoinPath(folder, entry.FileName);
        if (catalog::IsBackupFileName(entry.FileName) && platform::FileExists(path) &&
            catalog::BeginsAsArchive(path, entry.FileName))
            archives.push_back(std::move(entry));
    }
    SortNewestFirst(archives);

    RetentionResult result;
    // keptArchive takes its place in the quota before the walk starts: with keep 3 only the two
    // newest others stay beside it, and with keep 0 it stays alone.
    long kept = std::count_if(archives.begin(), archives.end(),
                              [&](const CatalogueEntry& entry) { return entry.FileName == keptArchive; });
    for (const CatalogueEntry& entry : archives) {
        if (entry.FileName == keptArchive)
            continue;
        if (kept < keep) {
            ++kept;
            continue;
        }
        const std::string path = platform::JoinPath(folder, entry.FileName);
        if (catalog::DeleteArchive(path))
            result.Removed.push_back(entry.FileName);
        else
            result.NotRemoved.push_back(entry.FileName);
    }
    return result;
}

}  // namespace app
