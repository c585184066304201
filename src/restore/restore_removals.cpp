/*
 * Works out, without changing the disk, what a restore would delete because the archive has no
 * copy of it, and words that for the user. FindRestoreRemovals resolves the folders to spare, then
 * Collect goes down the tree by the same checks and mapping lookup as the restore run and hands
 * each folder component to FindFolderRemovals. That function resolves the target folder, indexes
 * the archive's paths in HeldPaths and starts a RemovalWalk, which adds counts and names to one
 * shared FolderRemovals. RemovalsText takes the finished list and does not look at the disk again.
 */
#include "restore/restore_removals.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <QString>

#include <algorithm>
#include <cstdio>
#include <set>

#include "catalog/backup_folder.h"
#include "catalog/components.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "restore/restore_run.h"

namespace restore {

namespace {

namespace fs = std::filesystem;

// Windows names a file the same in any letter case, and so does the restore.
std::string Folded(const std::string& relativePath) {
    // Both sides of a comparison must pass through here: HeldPaths stores folded paths and
    // RemovalWalk folds each path it looks up, so "Sub\A.TXT" on disk finds "sub\a.txt" from the
    // archive. Displayed names stay unfolded.
    return QString::fromStdString(relativePath).toCaseFolded().toStdString();
}

// What the archive holds, by folded relative path: its files, and its
// folders with every folder above a file it holds.
struct HeldPaths {
    std::set<std::string> Files;
    std::set<std::string> Folders;

    // An item "A\B\c.txt" puts "a\b\c.txt" into Files, and "a\b" and "a" into Folders. A folder
    // item enters Folders itself along with the folders above it, so an empty archived folder
    // counts as held too.
    explicit HeldPaths(const std::vector<const TMyItem*>& items) {
        for (const TMyItem* item : items) {
            const std::string path = Folded(item->Origin);
            // The prefix "#." on the staged name is what tells a folder item from a file item.
            if (item->StagedName.starts_with("#."))
                Folders.insert(path);
            else
                Files.insert(path);
            // The test for mark > 0 must come before the next step: with a backslash at position
            // 0, mark - 1 would wrap round to npos, and rfind would search the whole path again
            // without end.
            for (auto mark = path.rfind('\\'); mark != std::string::npos && mark > 0; mark = path.rfind('\\', mark - 1))
                Folders.insert(path.substr(0, mark));
        }
    }
};

std::string SizeText(std::uint64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The second condition keeps unit inside kUnits; sizes beyond the last unit stay in TB, so
    // 2048 TB reads "2048.0 TB".
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string Counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Names past the limit are dropped while the callers' counters go on, and RemovalsText sees from
// the difference that more entries exist.
void AddName(std::vector<std::string>& names, const std::string& name) {
    if (names.size() < kRemovalNamesShown)
        names.push_back(name);
}

// Walk compares folders that stay entry by entry, Goes records one entry that is removed, and
// CountInside totals what lies below a removed folder. The held paths, the kept folders and the
// result are references, so they must outlive the walk.
class RemovalWalk {
public:
    RemovalWalk(const HeldPaths& held, bool messageStore, const std::vector<fs::path>& keptFolders, dev_t device,
                FolderRemovals& result)
        : held_(held), messageStore_(messageStore), keptFolders_(keptFolders), device_(device), result_(result) {}

    // The entries of a folder that stays (it or something in it is held).
    void Walk(const fs::path& folder, const std::string& relative) {
        // The child path uses backslashes, as the archive's paths do, and keeps the letter case on
        // disk because it is also the name shown.
        for (const auto& [name, path] : SortedEntries(folder)) {
            const std::string child = relative.empty() ? name : relative + "\\" + name;
            struct stat info;
            // lstat describes a link itself, so a link to a folder is not entered and cannot lead
            // the walk in a circle. An entry that cannot be examined is skipped and counted
            // nowhere, as is a mount point, whose device differs from the target folder's.
            if (::lstat(path.c_str(), &info) != 0 || info.st_dev != device_ || IsKept(path))
                continue;
            const bool isFolder = S_ISDIR(info.st_mode);
            const bool topLevel = relative.empty();
            if (messageStore_) {
                // A backup of a store holds the files lying directly in it.
                if (isFolder || !topLevel || !HoldsAsFile(path, info))
                    Goes(path, child, info, false);
                else if (!held_.Files.contains(Folded(child)))
                    Goes(path, child, info, true);
                continue;
            }
            // Only Folders is consulted for a folder: one that shares its name with an archived
            // file is still removed.
            if (isFolder) {
                // A folder the restore keeps stays, and so the folders above it.
                if (held_.Folders.contains(Folded(child)) || HoldsKept(path))
                    Walk(path, child);
                else
                    Goes(path, child, info, true);
            } else if (!held_.Files.contains(Folded(child))) {
                // A link to a folder and a broken link arrive here too, since lstat does not
                // report them as directories; HoldsAsFile is false for both, so they count as not
                // kept.
                Goes(path, child, info, HoldsAsFile(path, info));
            }
        }
    }

private:
    // A folder that cannot be opened gives an empty list, because the iterator then starts at its
    // end. Sorting compares the names as plain strings, so "B" comes before "a", and this order
    // decides which names make the short lists.
    static std::vector<std::pair<std::string, fs::path>> SortedEntries(const fs::path& folder) {
        std::vector<std::pair<std::string, fs::path>> entries;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            entries.emplace_back(entry.path().filename().string(), entry.path());
        std::sort(entries.begin(), entries.end());
        return entries;
    }

    // A backup copies a regular file, and a link to one as the file.
    static bool HoldsAsFile(const fs::path& path, const struct stat& info) {
        // For anything but a regular file the answer depends on a link's target: stat follows the
        // link, and fails if the target is gone.
        if (S_ISREG(info.st_mode))
            return true;
        struct stat target;
        return S_ISLNK(info.st_mode) && ::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode);
    }

    // A link's own st_size is the length of the path it stores, so the size is taken from its
    // target, or 0 if the target can no longer be read.
    static std::uint64_t FileSize(const fs::path& path, const struct stat& info) {
        struct stat target;
        if (S_ISLNK(info.st_mode))
            return ::stat(path.c_str(), &target) == 0 ? static_cast<std::uint64_t>(target.st_size) : 0;
        return static_cast<std::uint64_t>(info.st_size);
    }

    // True when the folder is a kept folder or lies above one. Paths are compared part by part, so
    // "/p/docs" matches the kept "/p/docs/bak", while "/p/doc" does not. Walk then enters the
    // folder instead of counting it whole, and passes over only the kept part.
    bool HoldsKept(const fs::path& folder) const {
        std::error_code error;
        const fs::path real = fs::canonical(folder, error);
        if (error)
            return false;
        return std::any_of(keptFolders_.begin(), keptFolders_.end(), [&real](const fs::path& kept) {
            return std::mismatch(real.begin(), real.end(), kept.begin(), kept.end()).first == real.end();
        });
    }

    // The path is resolved before comparing, so a link that leads to a kept folder is passed over
    // as well. This relies on keptFolders holding resolved paths.
    bool IsKept(const fs::path& path) const {
        std::error_code error;
        const fs::path real = fs::canonical(path, error);
        return !error && std::find(keptFolders_.begin(), keptFolders_.end(), real) != keptFolders_.end();
    }

    // An entry that goes whole: a file, or a folder with all it holds.
    void Goes(const fs::path& path, const std::string& relative, const struct stat& info, bool kept) {
        const bool isFolder = S_ISDIR(info.st_mode);
        const std::string shown = isFolder ? relative + "\\" : relative;
        if (!kept) {
            ++result_.NotKept;
            AddName(result_.NotKeptNames, shown);
            return;
        }
        // Entries rises once for each call, while Files and Folders also take in the contents: a
        // folder with two files and one empty sub-folder adds 1 to Entries, 2 to Folders and 2 to
        // Files.
        ++result_.Entries;
        AddName(result_.Names, shown);
        if (!isFolder) {
            ++result_.Files;
            result_.Bytes += FileSize(path, info);
            return;
        }
        ++result_.Folders;
        CountInside(path, relative);
    }

    // Everything below a folder that goes: what a backup holds of it is
    // counted, the rest is not kept.
    void CountInside(const fs::path& folder, const std::string& relative) {
        for (const auto& [name, path] : SortedEntries(folder)) {
            struct stat info;
            if (::lstat(path.c_str(), &info) != 0 || info.st_dev != device_ || IsKept(path))
                continue;
            const std::string child = relative + "\\" + name;
            if (S_ISDIR(info.st_mode)) {
                ++result_.Folders;
                CountInside(path, child);
            } else if (HoldsAsFile(path, info)) {
                ++result_.Files;
                result_.Bytes += FileSize(path, info);
            } else {
                ++result_.NotKept;
                // Named one by one, since the folder's own name in the other list does not tell
                // that something in it cannot be backed up.
                AddName(result_.NotKeptNames, child);
            }
        }
    }

    const HeldPaths& held_;
    const bool messageStore_;
    const std::vector<fs::path>& keptFolders_;
    const dev_t device_;
    FolderRemovals& result_;
};

// Gives resolved paths, as IsKept and HoldsKept compare them. A folder that is unset or does not
// exist drops out, as it cannot be met in a walk.
std::vector<fs::path> KeptFolders(const std::string& stagingFolder) {
    std::vector<fs::path> folders;
    for (const fs::path& host : {platform::ToHostPath(catalog::GetBackupFolder()), platform::ToHostPath(stagingFolder),
                                 platform::CurrentPrefix().Root()}) {
        std::error_code error;
        const fs::path real = host.empty() ? fs::path() : fs::canonical(host, error);
        // Both tests are needed: an empty host path leaves error clear, and a failed lookup sets
        // it.
        if (!real.empty() && !error)
            folders.push_back(real);
    }
    return folders;
}

void Collect(const RestoreNode& node, const std::vector<MappingLine>& mappings,
             const std::vector<fs::path>& keptFolders, std::vector<FolderRemovals>& removals) {
    if (!node.Checked)
        return;
    for (const RestoreNode& child : node.Children)
        Collect(child, mappings, keptFolders, removals);
    // This must come before Kind is read, because group nodes carry a Kind that means nothing.
    // Only leaves with items are components.
    if (!node.Children.empty() || node.Items.empty())
        return;
    const catalog::ComponentRow& component = catalog::Component(node.Kind);
    const bool messageStore = component.Form == catalog::StorageForm::MessageStore;
    // The other storage forms replace no folder, so they have no unlisted contents to report.
    if (!messageStore && component.Form != catalog::StorageForm::Folder)
        return;
    std::string targetId;
    std::string name = component.Name;
    if (!node.IdentityName.empty()) {
        targetId = FindTarget(mappings, node.IdentityName);
        // RestoreComponent skips an unmapped identity in the same way, so nothing of it would be
        // removed.
        if (targetId.empty())
            return;
        name += " of " + node.IdentityName;
    }
    const std::string target = component.Place(targetId);
    if (target.empty())
        return;
    FolderRemovals found = FindFolderRemovals(platform::ToHostPath(target), node.Items, messageStore, keptFolders);
    if (found.Empty())
        return;
    // FindFolderRemovals leaves these two fields blank, as it knows only the host folder.
    found.Component = name;
    found.TargetFolder = target;
    removals.push_back(std::move(found));
}

}  // namespace

// A target that is missing, cannot be resolved or is not a folder gives an empty result.
FolderRemovals FindFolderRemovals(const fs::path& hostFolder, const std::vector<const TMyItem*>& items,
                                  bool messageStore, const std::vector<fs::path>& keptFolders) {
    FolderRemovals result;
    std::error_code error;
    // The restore follows a link in the folder's own place and replaces what it leads to.
    const fs::path real = fs::canonical(hostFolder, error);
    struct stat info;
    if (error || ::stat(real.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return result;
    const HeldPaths held(items);
    // The device comes from the resolved folder, so a target reached through a link to another
    // file system is still walked. The empty relative path marks the top level.
    RemovalWalk(held, messageStore, keptFolders, info.st_dev, result).Walk(real, "");
    return result;
}

std::vector<FolderRemovals> FindRestoreRemovals(const std::vector<RestoreNode>& roots,
                                                const std::vector<MappingLine>& mappings,
                                                const std::string& stagingFolder) {
    const std::vector<fs::path> keptFolders = KeptFolders(stagingFolder);
    std::vector<FolderRemovals> removals;
    for (const RestoreNode& root : roots)
        Collect(root, mappings, keptFolders, removals);
    return removals;
}

// Builds two blocks, one for what a backup can hold and one for what it cannot; a component may
// appear in both.
std::string RemovalsText(const std::vector<FolderRemovals>& removals, const std::string& keptIn) {
    std::string kept;
    std::string notKept;
    const auto names = [](const std::vector<std::string>& shown, std::uint64_t count) {
        std::string text;
        for (const std::string& name : shown)
            text += "\n    " + name;
        // With 7 entries and 5 stored names, the list ends in a line of dots.
        if (count > shown.size())
            text += "\n    ...";
        return text;
    };
    for (const FolderRemovals& folder : removals) {
        const std::string title = "\n" + folder.Component + " (" + folder.TargetFolder + "): ";
        // Bytes is not tested, since files of zero length are removed too.
        if (folder.Files > 0 || folder.Folders > 0) {
            std::string what;
            if (folder.Files > 0)
                what = Counted(folder.Files, "file", "files") + " (" + SizeText(folder.Bytes) + ")";
            if (folder.Folders > 0)
                what += (what.empty() ? "" : ", ") + Counted(folder.Folders, "folder", "folders");
            kept += title + what + names(folder.Names, folder.Entries);
        }
        if (folder.NotKept > 0)
            notKept += title + Counted(folder.NotKept, "entry", "entries") + names(folder.NotKeptNames, folder.NotKept);
    }
    if (kept.empty() && notKept.empty())
        return "";
    std::string text;
    if (!kept.empty()) {
        text = QCoreApplication::translate(
                   "RestoreRemovals",
                   "The restore replaces whole folders. It removes these, which the archive does not hold:")
                   .toStdString() +
               kept;
        // keptIn applies to the first block alone; the second block says in its own words that its
        // entries are kept nowhere.
        text += "\n\n" + (keptIn.empty() ? QCoreApplication::translate("RestoreRemovals", "They are kept nowhere.")
                                         : QCoreApplication::translate("RestoreRemovals", "They are kept in %1.")
                                               .arg(QString::fromStdString(keptIn)))
                             .toStdString();
    }
    if (!notKept.empty())
        text += (text.empty() ? "" : "\n\n") +
                QCoreApplication::translate("RestoreRemovals",
                                            "It also removes these, which no backup can hold (links to folders, "
                                            "devices, sub-folders of a message store), so they are kept nowhere:")
                    .toStdString() +
                notKept;
    return text;
}

}  // namespace restore
