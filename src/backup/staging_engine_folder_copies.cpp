#include "backup/staging_engine_folder_copies.h"

#include <algorithm>

#include "backup/backup_index.h"
#include "backup/staging_engine_child_path.h"
#include "backup/staging_engine_host_links.h"
#include "mailenv/identities.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"

namespace backup {

namespace {

struct WalkItem {
    std::string RelativePath;
    uint32_t Attributes;
    bool IsFolder;
};

// The counting walk: it lists what the copying walk will stage, in its order.
class FolderWalk {
public:
    explicit FolderWalk(std::string base) : base_(std::move(base)) {}

    void Walk(uint32_t baseAttributes) {
        if (const auto identity = IdentifyFolder(base_)) {
            ancestors_.push_back(*identity);
            WalkFolder(base_, "", baseAttributes);
        }
    }

    const std::vector<WalkItem>& Items() const { return items_; }
    long long FileCount() const { return fileCount_; }

private:
    void WalkFolder(const std::string& folder, const std::string& relativePath, uint32_t attributes) {
        items_.push_back({relativePath, attributes, true});
        for (const platform::FileEntry& entry : platform::FindFiles(folder, true)) {
            const std::string path = ChildPath(folder, entry.Name);
            const std::string relative = relativePath.empty() ? entry.Name : relativePath + '\\' + entry.Name;
            if (entry.Attributes & platform::FILE_ATTRIBUTE_DIRECTORY) {
                const auto identity = IdentifyFolder(path);
                if (!identity || std::find(ancestors_.begin(), ancestors_.end(), *identity) != ancestors_.end())
                    continue;
                ancestors_.push_back(*identity);
                WalkFolder(path, relative, entry.Attributes);
                ancestors_.pop_back();
            } else if (IsRegularFile(path)) {
                items_.push_back({relative, entry.Attributes, false});
                ++fileCount_;
            }
        }
    }

    std::string base_;
    std::vector<FolderIdentity> ancestors_;
    std::vector<WalkItem> items_;
    long long fileCount_ = 0;
};

void CopyFolder(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                const ProgressCallback& progress, const std::string& folder, const char* caption,
                const std::string& extension) {
    if (!ReportProgress(progress, caption, 0)) return;

    const std::string base = platform::StripTrailingBackslash(folder);
    if (!base.empty() && platform::DirectoryExists(base)) {
        FolderWalk walk(base);
        walk.Walk(platform::GetFileAttributes(base).value_or(platform::FILE_ATTRIBUTE_DIRECTORY));

        const std::string folderName = '#' + extension;
        long long k = 0;
        for (const WalkItem& item : walk.Items()) {
            const std::string attributes = std::to_string(item.Attributes);
            if (item.IsFolder) {
                indexLines.push_back(FormatIndexLine({folderName, item.RelativePath, attributes, "", ""}));
                continue;
            }
            const std::string stagedName = std::to_string(k) + extension;
            const std::string stagedPath = platform::JoinPath(stagingFolder, stagedName);
            if (platform::CopyFile(ChildPath(base, item.RelativePath), stagedPath, false))
                platform::SetFileAttributes(stagedPath, platform::FILE_ATTRIBUTE_ARCHIVE);
            indexLines.push_back(FormatIndexLine({stagedName, item.RelativePath, attributes, "", ""}));
            if (!ReportProgress(progress, caption, PercentOf(k + 1, walk.FileCount()))) break;
            ++k;
        }
    }
    ReportProgress(progress, caption, 100);
}

}  // namespace

void CopyMyDocuments(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                     const ProgressCallback& progress) {
    CopyFolder(indexLines, stagingFolder, progress, mailenv::GetMyDocumentsFolder(), "Copying My Documents",
               ".doc");
}

void CopyFavorites(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                   const ProgressCallback& progress) {
    CopyFolder(indexLines, stagingFolder, progress, mailenv::GetFavoritesFolder(), "Copying Favorites", ".fav");
}

}  // namespace backup
