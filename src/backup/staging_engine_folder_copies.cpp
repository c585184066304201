/*
 * Stages a whole folder tree in two passes. FolderWalk first lists the folders, files and links,
 * leaving out what must not be saved, and counts the files so that progress can be given in
 * percent. CopyFolderTree then goes through that list in order, stages files and links under
 * numbered names and writes the index lines that tie those names to their relative paths. Folders
 * are not copied: an index line alone stands for each. As time passes between the passes, a listed
 * file may be gone when its turn comes.
 */
#include "backup/staging_engine_folder_copies.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "backup/staging_engine_child_path.h"
#include "backup/staging_engine_host_links.h"
#include "backup/staging_engine_staged_copy.h"
#include "backup/staging_error.h"
#include "catalog/backup_folder.h"
#include "catalog/backup_index.h"
#include "platform/file_attributes.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"

namespace backup {

namespace {

enum class ItemKind { Folder, File, Link };

// One line of the index to be. Path is the Windows path used in messages, RelativePath goes into
// the index, and HostPath is what the copier opens.
struct WalkItem {
    std::string Path;
    std::string RelativePath;  // escaped as the index carries it
    std::string HostPath;      // as text, for the memory of many files
    uint32_t Attributes;
    ItemKind Kind;
};

// What Windows shows of a symbolic link: a reparse point, a folder when it
// leads to one.
uint32_t LinkAttributes(const std::filesystem::path& hostPath, mode_t type) {
    uint32_t attributes = platform::FILE_ATTRIBUTE_REPARSE_POINT |
                          (S_ISDIR(type) ? platform::FILE_ATTRIBUTE_DIRECTORY : platform::FILE_ATTRIBUTE_ARCHIVE);
    // A leading dot marks a hidden file on the host, so the link is given the hidden attribute to
    // match.
    if (hostPath.filename().string().starts_with('.'))
        attributes |= platform::FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

// The counting walk: it lists what the copying walk will stage, in its order.
// Names found by a listing exist as they are written, so their host paths are
// built directly instead of being looked up again without regard to case.
class FolderWalk {
public:
    // The callbacks are held by reference and must outlive the walk. The backup folder, the
    // staging folder and the prefix are resolved to device and inode once, here; without them a
    // backup could take in its own archives or its own staged files. One that does not exist yet
    // is left out.
    FolderWalk(std::string base, const std::string& stagingFolder, const SkipCallback& skipped,
               const ProblemCallback& problems)
        : base_(std::move(base)), skipped_(skipped), problems_(problems) {
        const std::filesystem::path programFolders[] = {
            platform::ToHostPath(catalog::GetBackupFolder()),
            platform::ToHostPath(stagingFolder),
            platform::CurrentPrefix().Root(),
        };
        for (const std::filesystem::path& folder : programFolders)
            if (const auto identity = IdentifyFolder(folder))
                programFolders_.push_back(*identity);
    }

    // The root is checked apart from the folders below it: it sets the device that all the others
    // are compared with, and it is the first ancestor. If it is itself a program folder, it is
    // told as skipped and the list stays empty.
    void Walk() {
        const std::filesystem::path hostBase = platform::ToHostPath(base_);
        const auto identity = IdentifyFolder(hostBase);
        if (!identity)
            return;
        if (IsProgramFolder(*identity)) {
            Skip(base_, WalkSkip::ProgramFolder);
            return;
        }
        device_ = identity->Device;
        ancestors_.push_back(*identity);
        // The root's relative path is empty, which WalkFolder uses to build its children's paths
        // without a leading backslash.
        WalkFolder(base_, hostBase, "",
                   platform::GetHostFileAttributes(hostBase).value_or(platform::FILE_ATTRIBUTE_DIRECTORY));
    }

    // What the walk found, handed over: its paths move on into the records.
    std::vector<WalkItem> TakeItems() { return std::move(items_); }
    // Counted apart from the list, so it still holds after TakeItems has emptied the walk. Folders
    // are not included.
    long long FileCount() const { return fileCount_; }

private:
    void WalkFolder(const std::string& folder, const std::filesystem::path& hostFolder, const std::string& relativePath,
                    uint32_t attributes) {
        // The folder is listed before its contents, so in the index a parent stands ahead of its
        // children, and an empty folder is kept too.
        items_.push_back({folder, relativePath, hostFolder, attributes, ItemKind::Folder});
        std::error_code cause;
        const std::vector<std::string> names = ListHostFolder(hostFolder, cause);
        // An unlistable folder ends the backup when there is nobody to tell; otherwise the walk
        // goes on with the names it did get.
        if (cause && !problems_)
            throw EStagingError("Cannot read the folder " + folder + ": " + cause.message());
        if (cause)
            problems_({folder, UnlistableFolderReason(cause)});
        for (const std::string& name : names) {
            const std::string path = ChildPath(folder, name);
            const std::filesystem::path hostPath = hostFolder / name;
            const std::string escaped = catalog::EscapeIndexName(name);
            // Each name is escaped before it is joined, so the separators between names are not
            // escaped with them: "a" in the folder "sub" becomes "sub\a".
            const std::string relative = relativePath.empty() ? escaped : relativePath + '\\' + escaped;
            const std::optional<HostEntry> found = ExamineEntry(hostPath);
            if (!found) {
                // errno is saved at once, before building a message or calling back can overwrite
                // it.
                const int error = errno;
                // A file deleted since the listing is an ordinary event and is told as skipped,
                // while other errors count as problems.
                if (error == ENOENT)
                    Skip(path, WalkSkip::Vanished);
                else if (problems_)
                    problems_({path, UnreadableReason(std::error_code(error, std::generic_category()))});
                else
                    throw EStagingError("Cannot read " + path + ": " + std::strerror(error));
            } else if (found->IsLink) {
                // Kept as the link it is: what it leads to may lie anywhere.
                items_.push_back({path, relative, hostPath.native(), LinkAttributes(hostPath, found->Type), ItemKind::Link});
                // Links count as files, since each gets a number and a staged entry of its own.
                ++fileCount_;
            } else if (found->Identity.Device != device_) {
                // Something mounted below the root, such as another disk or a network share, is
                // left out, be it a folder or a file.
                Skip(path, WalkSkip::OtherFileSystem);
            } else if (S_ISDIR(found->Type)) {
                EnterFolder(path, hostPath, relative, found->Identity);
            } else if (S_ISREG(found->Type)) {
                items_.push_back({path, relative, hostPath.native(), AttributesOf(hostPath), ItemKind::File});
                ++fileCount_;
            } else {
                // Pipes, sockets and devices hold no file data to copy, and reading one could
                // block.
                Skip(path, WalkSkip::NotAFile);
            }
        }
    }

    // Attributes that cannot be read become 0, and the file is still listed.
    static uint32_t AttributesOf(const std::filesystem::path& hostPath) {
        return platform::GetHostFileAttributes(hostPath).value_or(0);
    }

    // Decides whether the walk goes down. The identity is pushed before the descent and popped
    // after it, so ancestors_ holds exactly the path from the root to the current folder. A folder
    // that appears again inside itself, as through a bind mount, would otherwise recurse without
    // end.
    void EnterFolder(const std::string& folder, const std::filesystem::path& hostFolder,
                     const std::string& relativePath, const HostIdentity& identity) {
        if (IsProgramFolder(identity)) {
            Skip(folder, WalkSkip::ProgramFolder);
        } else if (std::find(ancestors_.begin(), ancestors_.end(), identity) != ancestors_.end()) {
            Skip(folder, WalkSkip::RepeatedFolder);
        } else {
            ancestors_.push_back(identity);
            WalkFolder(folder, hostFolder, relativePath, AttributesOf(hostFolder));
            ancestors_.pop_back();
        }
    }

    bool IsProgramFolder(const HostIdentity& identity) const {
        return std::find(programFolders_.begin(), programFolders_.end(), identity) != programFolders_.end();
    }

    void Skip(const std::string& path, WalkSkip reason) const {
        if (skipped_)
            skipped_(path, reason);
    }

    std::string base_;
    const SkipCallback& skipped_;
    const ProblemCallback& problems_;
    std::vector<HostIdentity> programFolders_;
    dev_t device_ = 0;
    std::vector<HostIdentity> ancestors_;
    std::vector<WalkItem> items_;
    long long fileCount_ = 0;
};

}  // namespace

// The answer is a gap only when the component as a whole is missing; single files that fail are
// told through skipped or problems. Without problems, an unreadable file or folder throws
// EStagingError.
std::optional<std::string> CopyFolderTree(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                                          const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                                          const SkipCallback& skipped, const ProblemCallback& problems,
                                          FilesFromPlace* fromPlace) {
    const char* caption = component.CopyCaption;
    const std::string extension = component.Extension;
    if (!catalog::ReportProgress(progress, caption, 0))
        return std::nullopt;

    // The trailing backslash goes, so that the base reads the same in messages whether or not its
    // setting ends in one.
    const std::string base = platform::StripTrailingBackslash(component.Place({}));
    std::optional<std::string> gap;
    if (base.empty())
        gap = "it has no folder on this system";
    else if (const auto why = WhyNoFolder(platform::ToHostPath(base)))
        gap = base + " " + *why;
    if (!gap) {
        FolderWalk walk(base, stagingFolder, skipped, problems);
        walk.Walk();

        // All folder lines share this name in place of a staged file: with the extension ".ext" it
        // is "#.ext", while the first file is "0.ext".
        const std::string folderName = '#' + extension;
        // The staged copies keep just the archive attribute; the real ones travel in the index
        // line as a decimal number.
        const StagedCopier copier(stagingFolder, platform::CopiedAttributes::ArchiveOnly);
        std::vector<WalkItem> items = walk.TakeItems();
        // Grown one line at a time, these would hold twice their room at the
        // moment they grow, for a backup of many files the most it needs.
        indexLines.reserve(indexLines.size() + items.size());
        if (fromPlace)
            fromPlace->reserve(fromPlace->size() + static_cast<std::size_t>(walk.FileCount()));
        // Numbers files and links together and passes over folders: a folder, a file and a link
        // give the file 0 and the link 1, with progress at 1 of 2 and then 2 of 2.
        long long k = 0;
        for (WalkItem& item : items) {
            const std::string attributes = std::to_string(item.Attributes);
            if (item.Kind == ItemKind::Folder) {
                indexLines.push_back(catalog::FormatIndexLine({folderName, item.RelativePath, attributes, "", ""}));
                continue;
            }
            const bool isLink = item.Kind == ItemKind::Link;
            const std::string stagedName =
                isLink ? catalog::LinkStagedName(k, extension) : std::to_string(k) + extension;
            // Three ways to stage: a link is stored as a link, a file with problems to tell may be
            // recorded for the archive instead of copied, and without problems a file that
            // vanished is passed over. The second way moves the two paths out of the item, which
            // frees their memory as the records grow, so RelativePath and the attributes must stay
            // for the index line.
            bool staged = false;
            if (isLink)
                staged = copier.StageLinkOrReport(item.Path, item.HostPath, stagedName, problems);
            else if (problems)
                staged = copier.StageOrReport(std::move(item.Path), std::move(item.HostPath), stagedName, problems,
                                              fromPlace, item.Attributes);
            else
                staged = copier.CopyUnlessVanished(item.Path, item.HostPath, stagedName);
            // A file that failed gets no index line. Path can be read in the second branch because
            // it is moved away only when problems is set.
            if (staged)
                indexLines.push_back(catalog::FormatIndexLine({stagedName, item.RelativePath, attributes, "", ""}));
            else if (skipped && !problems)
                skipped(item.Path, WalkSkip::Vanished);
            if (!catalog::ReportProgress(progress, caption, catalog::PercentOf(k + 1, walk.FileCount())))
                break;
            // Raised for failures too, so progress still reaches the full count; the staged names
            // then have a hole at that number.
            ++k;
        }
    }
    // Told after a gap or a stop as well, so the caption's progress ends at 100 either way.
    catalog::ReportProgress(progress, caption, 100);
    return gap;
}

// No problems callback is passed, so a vanished file goes to skipped and an unreadable one throws.
std::optional<std::string> CopyMyDocuments(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                           const catalog::ProgressCallback& progress, const SkipCallback& skipped) {
    return CopyFolderTree(catalog::Component(catalog::ComponentKind::MyDocuments), indexLines, stagingFolder, progress,
                          skipped);
}

std::optional<std::string> CopyFavorites(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                         const catalog::ProgressCallback& progress, const SkipCallback& skipped) {
    return CopyFolderTree(catalog::Component(catalog::ComponentKind::Favorites), indexLines, stagingFolder, progress,
                          skipped);
}

// The empty callback makes skipped entries pass in silence.
std::optional<std::string> CopyMyDocuments(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                           const catalog::ProgressCallback& progress) {
    return CopyMyDocuments(indexLines, stagingFolder, progress, {});
}

std::optional<std::string> CopyFavorites(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                         const catalog::ProgressCallback& progress) {
    return CopyFavorites(indexLines, stagingFolder, progress, {});
}

}  // namespace backup
