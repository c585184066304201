#include "backup/staging_engine_folder_copies.h"

#include <algorithm>

#include "backup/backup_index.h"
#include "backup/staging_engine_child_path.h"
#include "backup/staging_engine_host_links.h"
#include "backup/staging_engine_staged_copy.h"
#include "mailenv/identities.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace backup {

namespace {

struct WalkItem {
    std::string RelativePath;
    std::filesystem::path HostPath;
    uint32_t Attributes;
    bool IsFolder;
};

// The counting walk: it lists what the copying walk will stage, in its order.
// Names found by a listing exist as they are written, so their host paths are
// built directly instead of being looked up again without regard to case.
class FolderWalk {
public:
    explicit FolderWalk(std::string base) : base_(std::move(base)) {}

    void Walk(uint32_t baseAttributes) {
        const std::filesystem::path hostBase = platform::ToHostPath(base_);
        if (const auto identity = IdentifyFolder(hostBase)) {
            ancestors_.push_back(*identity);
            WalkFolder(base_, hostBase, "", baseAttributes);
        }
    }

    const std::vector<WalkItem>& Items() const { return items_; }
    long long FileCount() const { return fileCount_; }

private:
    void WalkFolder(const std::string& folder, const std::filesystem::path& hostFolder,
                    const std::string& relativePath, uint32_t attributes) {
        items_.push_back({relativePath, hostFolder, attributes, true});
        for (const platform::FileEntry& entry : platform::FindFiles(folder, true)) {
            const std::filesystem::path hostPath = hostFolder / entry.Name;
            const std::string relative = relativePath.empty() ? entry.Name : relativePath + '\\' + entry.Name;
            if (entry.Attributes & platform::FILE_ATTRIBUTE_DIRECTORY) {
                const auto identity = IdentifyFolder(hostPath);
                if (!identity || std::find(ancestors_.begin(), ancestors_.end(), *identity) != ancestors_.end())
                    continue;
                ancestors_.push_back(*identity);
                WalkFolder(ChildPath(folder, entry.Name), hostPath, relative, entry.Attributes);
                ancestors_.pop_back();
            } else if (IsRegularFile(hostPath)) {
                items_.push_back({relative, hostPath, entry.Attributes, false});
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
        const StagedCopier copier(stagingFolder);
        long long k = 0;
        for (const WalkItem& item : walk.Items()) {
            const std::string attributes = std::to_string(item.Attributes);
            if (item.IsFolder) {
                indexLines.push_back(FormatIndexLine({folderName, item.RelativePath, attributes, "", ""}));
                continue;
            }
            const std::string stagedName = std::to_string(k) + extension;
            copier.Copy(item.HostPath, stagedName);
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
