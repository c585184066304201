#include "restore/restore_folder.h"

#include <sys/stat.h>

#include <charconv>
#include <vector>

#include "catalog/backup_folder.h"
#include "catalog/backup_index.h"
#include "catalog/components.h"
#include "platform/file_attributes.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "restore/restore_host_files.h"
#include "restore/restore_target.h"
#include "restore/restored_tree.h"

namespace restore {

namespace {

namespace fs = std::filesystem;

std::optional<uint32_t> ParseAttributes(const std::string& text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// How one item of a folder component went.
enum class ItemOutcome {
    Done,     // written, or missing from the archive: nothing to write
    Refused,  // its line names nothing a restore may write; reported, the rest goes on
    Failed,   // it could not be written; reported, and the old folder stays
};

ItemOutcome PlaceItem(RestoreContext& context, RestoredTree& tree, const TMyItem& item, bool savedAttributes,
                      const std::string& component) {
    const std::string itemName = item.Origin.empty() ? component : component + ": " + item.Origin;
    const auto names = catalog::SplitRelativePath(item.Origin);
    if (!names) {
        context.Fail(itemName, "its path leads out of the folder or is no path a backup writes; not written");
        return ItemOutcome::Refused;
    }
    std::string reason;
    std::optional<fs::path> placed;
    const bool isLink = catalog::IsLinkStagedName(item.StagedName);
    if (item.StagedName.starts_with("#.")) {
        placed = tree.MakeFolder(*names, reason);
    } else {
        const auto staged = context.StagedFile(item.StagedName);
        if (!staged) {
            context.Fail(itemName, "its staged name \"" + item.StagedName + "\" is no file of the staging folder");
            return ItemOutcome::Refused;
        }
        const auto slot = tree.FileSlot(*names, reason);
        if (slot) {
            switch (isLink ? PlaceStagedLink(*staged, *slot, reason) : PlaceStagedFile(*staged, *slot, reason)) {
            case PlaceResult::Placed: placed = slot; break;
            case PlaceResult::Missing: return ItemOutcome::Done;  // the archive lacks it: nothing to write
            case PlaceResult::Failed: break;
            }
        }
    }
    if (!placed) {
        context.Fail(itemName, reason);
        return ItemOutcome::Failed;
    }
    // A message store keeps the attributes its copies came with; a link has
    // none of its own, and setting them would change what it leads to.
    if (savedAttributes && !isLink) {
        if (const auto attributes = ParseAttributes(item.IdOrAttr))
            platform::SetHostFileAttributes(*placed, *attributes);
    }
    return ItemOutcome::Done;
}

// The folders this program keeps its own things in; a restore must never
// remove them with an old tree they happen to lie in.
std::vector<fs::path> ProgramFolders(const RestoreContext& context) {
    std::vector<fs::path> folders;
    for (const fs::path& host : {platform::ToHostPath(catalog::GetBackupFolder()),
                                 platform::ToHostPath(context.StagingFolder()), platform::CurrentPrefix().Root()}) {
        std::error_code error;
        const fs::path real = fs::canonical(host, error);
        if (!error)
            folders.push_back(real);
    }
    return folders;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
    auto inner = path.begin();
    for (auto outer = folder.begin(); outer != folder.end(); ++outer, ++inner)
        if (inner == path.end() || *inner != *outer)
            return false;
    return true;
}

dev_t DeviceOf(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

struct Carry {
    fs::path Folder;    // where it lies in the old tree
    fs::path Relative;  // its place below the tree's root
};

// What must go over from the old tree into the new one, or nothing with the
// reason when it cannot: a program folder that is the target itself, one on
// another file system, or one whose place the saved tree already takes.
std::optional<std::vector<Carry>> PlanCarries(const RestoreContext& context, const fs::path& old, const fs::path& built,
                                              std::string& reason) {
    std::vector<Carry> carries;
    for (const fs::path& folder : ProgramFolders(context)) {
        if (folder == old) {
            reason = "it is the folder \"" + folder.string() + "\" that the program keeps its own files in";
            return std::nullopt;
        }
        if (!IsInside(folder, old))
            continue;
        bool withinAnother = false;
        for (const Carry& carry : carries)
            withinAnother = withinAnother || IsInside(folder, carry.Folder);
        if (withinAnother)
            continue;
        std::erase_if(carries, [&](const Carry& carry) { return IsInside(carry.Folder, folder); });
        const fs::path relative = folder.lexically_relative(old);
        struct stat info;
        if (DeviceOf(folder) != DeviceOf(old) || ::lstat((built / relative).c_str(), &info) == 0) {
            reason = "the folder \"" + folder.string() + "\" inside it cannot be kept";
            return std::nullopt;
        }
        carries.push_back({folder, relative});
    }
    return carries;
}

bool MoveCarry(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    return !error && ::rename(from.c_str(), to.c_str()) == 0;
}

// Swaps the complete tree `built` in for the target. False, with the reason,
// when the old folder is still in its place.
bool SwapIn(RestoreContext& context, const HostTarget& target, const fs::path& built, const std::string& component,
            std::string& reason) {
    SetAsideJournal& journal = context.Journal();
    const fs::path& old = target.Real;
    if (!target.Exists) {
        if (::rename(built.c_str(), old.c_str()) != 0) {
            reason = LastErrorText();
            return false;
        }
        journal.Forget(built);
        SyncFolder(old.parent_path());
        return true;
    }

    const auto carries = PlanCarries(context, old, built, reason);
    if (!carries)
        return false;
    // The old folder goes only when the saved one is surely on the disk.
    if (!SyncFileSystem(built)) {
        reason = "what was written cannot be flushed to the disk: " + LastErrorText();
        return false;
    }
    const fs::path aside = FreePathIn(old.parent_path(), context.BeforeName(old.filename().string()));
    journal.Record(SetAsideKind::Before, aside);
    if (::rename(old.c_str(), aside.c_str()) != 0) {
        reason = LastErrorText();
        journal.Forget(aside);
        return false;
    }
    if (::rename(built.c_str(), old.c_str()) != 0) {
        reason = LastErrorText();
        if (::rename(aside.c_str(), old.c_str()) == 0)
            journal.Forget(aside);
        else
            reason += "; the folder as it was is in \"" + aside.string() + "\"";
        return false;
    }
    journal.Forget(built);

    bool keptAll = true;
    for (const Carry& carry : *carries) {
        if (MoveCarry(aside / carry.Relative, old / carry.Relative))
            continue;
        keptAll = false;
        context.Fail(component, "the folder \"" + carry.Folder.string() +
                                    "\" could not be moved into the restored "
                                    "folder; it stays in \"" +
                                    aside.string() + "\"");
    }
    SyncFolder(old.parent_path());
    if (!keptAll)
        return true;
    if (!carries->empty())
        SyncFileSystem(old);
    if (RemoveHostTree(aside))
        journal.Forget(aside);
    else
        context.Fail(component,
                     "the folder as it was before the restore could not be removed completely; "
                     "what is left of it is in \"" +
                         aside.string() + "\"");
    return true;
}

// Removes a tree that will not be swapped in. One that cannot be removed
// stays listed in the journal, so the next start names it.
void Discard(RestoreContext& context, const fs::path& built, const std::string& component) {
    if (RemoveHostTree(built))
        context.Journal().Forget(built);
    else
        context.Fail(component,
                     "the unfinished restored copy could not be removed; it is in \"" + built.string() + "\"");
}

}  // namespace

void RestoreFolder(RestoreContext& context, const std::string& targetFolder, const RestoreNode& node,
                   const std::string& componentName) {
    if (targetFolder.empty() || context.Stopped())
        return;
    std::string reason;
    const auto target = ResolveHostTarget(targetFolder, true, reason);
    if (!target) {
        context.Fail(componentName, reason);
        return;
    }

    const fs::path built =
        FreePathIn(target->Real.parent_path(), context.UnfinishedName(target->Real.filename().string()));
    context.Journal().Record(SetAsideKind::Unfinished, built);
    if (::mkdir(built.c_str(), 0777) != 0) {
        context.Fail(componentName, "no folder can be made beside \"" + targetFolder + "\": " + LastErrorText());
        context.Journal().Forget(built);
        return;
    }

    const std::size_t failuresBefore = context.Failures().size();
    RestoredTree tree(built);
    const bool savedAttributes = catalog::Component(node.Kind).Form == catalog::StorageForm::Folder;
    const std::size_t count = node.Items.size();
    std::size_t refused = 0;
    for (std::size_t i = 0; i < count && !context.Stopped(); ++i) {
        if (PlaceItem(context, tree, *node.Items[i], savedAttributes, componentName) == ItemOutcome::Refused)
            ++refused;
        context.Report(count == 1 ? 100 : static_cast<int>(i * 100 / (count - 1)));
    }

    const bool complete = !context.Stopped() && context.Failures().size() == failuresBefore + refused;
    if (!complete) {
        Discard(context, built, componentName);
        return;
    }
    bool swapped = false;
    try {
        swapped = SwapIn(context, *target, built, componentName, reason);
    } catch (const std::runtime_error& error) {
        reason = error.what();
    }
    if (!swapped) {
        context.Fail(componentName, "the restored folder could not take the place of \"" + targetFolder +
                                        "\", which was kept as it was: " + reason);
        Discard(context, built, componentName);
    }
}

}  // namespace restore
