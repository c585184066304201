/*
 * Measures what a backup would save, in two stages. PlanSizes flattens the tree into a list of
 * items and looks up the host paths; MeasureItem then reads sizes from the host's file system for
 * one item, by the form its component is stored in. A Counter carries the running size and the
 * wish to stop through both kinds of folder walk. MeasureSelection joins the stages for a whole
 * selection, adding the items up and passing progress on as one rising count.
 */
#include "backup/selection_size.h"

#include <sys/stat.h>

#include <algorithm>

#include "backup/staging_engine_folders.h"
#include "backup/staging_engine_host_links.h"
#include "catalog/backup_folder.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"

namespace backup {

namespace {

namespace fs = std::filesystem;
using catalog::StorageForm;

// How often the count is told while a folder is walked.
constexpr std::uint64_t kProgressEvery = 256;

// An unchecked node ends the descent, so a checked component below an unchecked identity is left
// out unless everyItem is set. A node without children is taken as an item.
void Collect(const BackupTreeNode& node, bool everyItem, SizePlan& plan) {
    if (!everyItem && !node.Checked)
        return;
    if (!node.Children.empty()) {
        for (const BackupTreeNode& child : node.Children)
            Collect(child, everyItem, plan);
        return;
    }
    const catalog::ComponentRow& component = catalog::Component(node.Kind);
    SizedItem item{node.Kind, node.IdentityId, {}};
    // A component without a place function, or whose place is empty, still gets its entry, with an
    // empty HostPlace that MeasureItem answers with 0. The items thus stay aligned with the tree.
    if (component.Place) {
        const std::string place = component.Place(node.IdentityId);
        if (!place.empty())
            item.HostPlace = platform::ToHostPath(place);
    }
    plan.Items.push_back(std::move(item));
}

// Adds sizes straight into the caller's ItemSize, so a stopped count leaves what was reached.
// Progress is asked at each 256th file: 600 files ask twice, at 256 and 512. Once it has answered
// false it is not asked again.
class Counter {
public:
    Counter(ItemSize& size, const CountProgress& progress) : size_(size), progress_(progress) {}

    // False once the count is to stop.
    bool Add(std::uint64_t bytes) {
        size_.Bytes += bytes;
        ++size_.Files;
        if (stopped_ || !progress_ || size_.Files % kProgressEvery != 0)
            return !stopped_;
        stopped_ = !progress_(size_.Files);
        return !stopped_;
    }
    bool Stopped() const { return stopped_; }

private:
    ItemSize& size_;
    const CountProgress& progress_;
    bool stopped_ = false;
};

void MeasureStore(const fs::path& store, Counter& counter) {
    if (!IdentifyFolder(store))
        return;
    std::error_code cause;
    for (const std::string& name : ListHostFolder(store, cause)) {
        struct stat info;
        // Links followed, as the store's files are copied.
        if (::stat((store / name).c_str(), &info) == 0 && S_ISREG(info.st_mode) && !counter.Add(info.st_size))
            return;
    }
}

// Measures one root per object: the root's identity stays in ancestors_ and device_ is set from
// it. Folders are compared by device and inode, so another spelling of a path to a program folder
// is still recognised.
class FolderMeasure {
public:
    FolderMeasure(const std::vector<fs::path>& programFolders, Counter& counter) : counter_(counter) {
        for (const fs::path& folder : programFolders)
            if (const auto identity = IdentifyFolder(folder))
                programFolders_.push_back(*identity);
    }

    void Measure(const fs::path& root) {
        const auto identity = IdentifyFolder(root);
        if (!identity || IsProgramFolder(*identity))
            return;
        device_ = identity->Device;
        ancestors_.push_back(*identity);
        Walk(root);
    }

private:
    void Walk(const fs::path& folder) {
        std::error_code cause;
        for (const std::string& name : ListHostFolder(folder, cause)) {
            if (counter_.Stopped())
                return;
            const fs::path path = folder / name;
            struct stat info;
            // lstat keeps a link from being followed; stat would give its target's size and could
            // lead the walk out of the tree.
            if (::lstat(path.c_str(), &info) != 0)
                continue;
            // A link is saved as the link it is: its size is its target's text.
            if (S_ISLNK(info.st_mode) || S_ISREG(info.st_mode)) {
                // The answer can be ignored here, since the test at the head of the loop ends this
                // level and each level above it.
                counter_.Add(info.st_size);
            } else if (S_ISDIR(info.st_mode) && info.st_dev == device_) {
                const HostIdentity identity{info.st_dev, info.st_ino};
                if (IsProgramFolder(identity) ||
                    std::find(ancestors_.begin(), ancestors_.end(), identity) != ancestors_.end())
                    continue;
                // Holds just the folders on the way down to here, which is enough to break a
                // cycle, such as a bind mount of a parent inside its child. A folder met twice
                // side by side is counted twice.
                ancestors_.push_back(identity);
                Walk(path);
                ancestors_.pop_back();
            }
        }
    }

    bool IsProgramFolder(const HostIdentity& identity) const {
        return std::find(programFolders_.begin(), programFolders_.end(), identity) != programFolders_.end();
    }

    Counter& counter_;
    std::vector<HostIdentity> programFolders_;
    std::vector<HostIdentity> ancestors_;
    dev_t device_ = 0;
};

}  // namespace

SizePlan PlanSizes(const std::vector<BackupTreeNode>& selection, const std::string& stagingFolder, bool everyItem) {
    SizePlan plan;
    for (const BackupTreeNode& node : selection)
        Collect(node, everyItem, plan);
    // A folder here that does not exist has no identity, and FolderMeasure passes over it.
    plan.ProgramFolders = {
        platform::ToHostPath(catalog::GetBackupFolder()),
        platform::ToHostPath(stagingFolder.empty() ? StagingFolderPath() : stagingFolder),
        platform::CurrentPrefix().Root(),
    };
    return plan;
}

ItemSize MeasureItem(const SizedItem& item, const std::vector<fs::path>& programFolders,
                     const CountProgress& progress) {
    ItemSize size;
    if (item.HostPlace.empty())
        return size;
    Counter counter(size, progress);
    switch (catalog::Component(item.Kind).Form) {
    case StorageForm::MessageStore: MeasureStore(item.HostPlace, counter); break;
    case StorageForm::SingleFile: {
        struct stat info;
        if (::stat(item.HostPlace.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            counter.Add(info.st_size);
        break;
    }
    case StorageForm::Folder: FolderMeasure(programFolders, counter).Measure(item.HostPlace); break;
    case StorageForm::AccountsDump:
    case StorageForm::IdentityDump: break;
    }
    return size;
}

SelectionSize MeasureSelection(const std::vector<BackupTreeNode>& selection, const std::string& stagingFolder,
                               const CountProgress& progress) {
    const SizePlan plan = PlanSizes(selection, stagingFolder);
    SelectionSize total;
    bool stopped = false;
    // MeasureItem counts from zero for each item, so the finished items are added: after a first
    // item of 300 files, the 256th file of the second is told as 556.
    const CountProgress counted = [&](std::uint64_t files) {
        stopped = !progress(total.Files + files);
        return !stopped;
    };
    for (const SizedItem& item : plan.Items) {
        if (stopped)
            break;
        // An empty progress is passed on as empty; wrapped in counted, it would be called and
        // throw std::bad_function_call.
        const ItemSize size = MeasureItem(item, plan.ProgramFolders, progress ? counted : CountProgress());
        total.Bytes += size.Bytes;
        total.Files += size.Files;
        const StorageForm form = catalog::Component(item.Kind).Form;
        if (form == StorageForm::MessageStore || form == StorageForm::SingleFile)
            total.ClientStoreBytes += size.Bytes;
    }
    return total;
}

}  // namespace backup
