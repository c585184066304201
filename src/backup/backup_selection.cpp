/*
 * Turns a tree of checked nodes into staged copies, index lines and a list of problems.
 * StageSelection walks the tree depth first, and each checked leaf goes to the copy routine for
 * its component's storage form. Those routines append to the caller's index lines and to the
 * result through references the walk holds, so the order of the tree is the order of the copying.
 * WholeBackupTree builds a fully checked tree of the same shape, and HasCheckedItem tells
 * beforehand whether a walk would reach a leaf.
 */
#include "backup/backup_selection.h"

#include <QCoreApplication>

#include "backup/staging_engine_file_copies.h"
#include "backup/staging_engine_folder_copies.h"
#include "backup/staging_engine_registry_copies.h"
#include "backup/staging_engine_staged_copy.h"
#include "mailenv/identities.h"
#include "platform/registry/wineserver_probe.h"
#include "platform/wine_prefix.h"

namespace backup {

namespace {

// Why an entry a folder walk left out is missing from the archive; nullopt
// for what is left out on purpose.
std::optional<std::string> UnstoredBecause(WalkSkip reason) {
    switch (reason) {
    case WalkSkip::NotAFile:
        return QCoreApplication::translate("StagingProblems",
                                           "a pipe, a device or a socket cannot be backed up")
            .toStdString();
    case WalkSkip::OtherFileSystem:
        return QCoreApplication::translate("StagingProblems", "lies on another file system, which a backup does not enter")
            .toStdString();
    case WalkSkip::Vanished: return GoneReason();
    case WalkSkip::ProgramFolder:
    case WalkSkip::RepeatedFolder: return std::nullopt;
    }
    return std::nullopt;
}

// State shared by one walk. StageSelection fills the references by position, so their order here
// must match its initializer, and what they refer to must outlive the walk.
struct StagingWalk {
    std::vector<std::string>& indexLines;
    const std::string& stagingFolder;
    const catalog::ProgressCallback& progress;
    const std::function<bool()>& cancelled;
    std::vector<catalog::ItemProblem>& problems;
    FilesFromPlace& fromPlace;
    // A store the running client may write to is copied first, a snapshot;
    // everything else is packed from its place.
    bool storesInPlace = false;
    bool staged = false;
    std::size_t items = 0;
    std::size_t missing = 0;  // items missing as a whole

    // The one place a storage form meets its copy routine.
    void StageItem(const BackupTreeNode& item, int identityNumber) {
        // Set before the copy is tried: an item that turns out to be missing still counts as
        // staged, and AllMissing tells that case apart.
        staged = true;
        ++items;
        const catalog::ComponentRow& component = catalog::Component(item.Kind);
        const std::string& id = item.IdentityId;
        // Problems reported here concern parts of an item; they are listed but leave the missing
        // count alone.
        const ProblemCallback report = [this](catalog::ItemProblem problem) { problems.push_back(std::move(problem)); };
        std::optional<std::string> gap;
        switch (component.Form) {
        case catalog::StorageForm::MessageStore:
            gap = CopyMessageStore(component, indexLines, stagingFolder, progress, id, identityNumber, report,
                                   storesInPlace ? &fromPlace : nullptr);
            break;
        case catalog::StorageForm::AccountsDump:
        case catalog::StorageForm::IdentityDump:
            // Yields no gap, so a selection that reaches a registry dump never ends as AllMissing.
            CopyRegistryDumps(component, indexLines, stagingFolder, progress, id, identityNumber);
            break;
        case catalog::StorageForm::SingleFile:
            gap = CopySingleFile(component, indexLines, stagingFolder, progress, report,
                                 storesInPlace ? &fromPlace : nullptr);
            break;
        case catalog::StorageForm::Folder:
            // Folder files get the from-place list whatever storesInPlace says; only the two store
            // forms above depend on it.
            gap = CopyFolderTree(
                component, indexLines, stagingFolder, progress,
                [&](const std::string& path, WalkSkip reason) {
                    if (const std::optional<std::string> why = UnstoredBecause(reason))
                        problems.push_back({path, *why});
                },
                report, &fromPlace);
            break;
        }
        // A gap means the item is missing as a whole. It is named by its translated component
        // name, with the identity's user name added when it has one.
        if (gap) {
            const QString name = QCoreApplication::translate("catalog::Components", component.Name);
            const QString item =
                id.empty() ? name
                           : QCoreApplication::translate("StagingProblems", "%1 of %2")
                                 .arg(name, QString::fromStdString(mailenv::GetIdentityUserName(id)));
            problems.push_back({item.toStdString(), *gap});
            ++missing;
        }
    }

    // position: the node's place among its siblings; parentPosition: its parent's.
    void Stage(const BackupTreeNode& node, int position, int parentPosition) {
        // An unchecked node hides its whole subtree, even children that are still checked.
        if (cancelled() || !node.Checked)
            return;
        // A leaf gets its parent's position as identity number: under the first top node, items of
        // the second identity get 1. Unchecked siblings count too, so unchecking the first
        // identity does not renumber the second.
        if (node.Children.empty())
            StageItem(node, parentPosition);
        for (std::size_t child = 0; child < node.Children.size() && !cancelled(); ++child)
            Stage(node.Children[child], static_cast<int>(child), position);
    }
};

}  // namespace

std::vector<BackupTreeNode> WholeBackupTree(const std::vector<std::string>& identities) {
    const auto item = [](catalog::ComponentKind kind, const std::string& identityId) {
        return BackupTreeNode{true, kind, identityId, {}};
    };
    std::vector<BackupTreeNode> tree;
    // Without identities there is no identity branch, and the common node comes first.
    if (!identities.empty()) {
        BackupTreeNode top{true, {}, {}, {}};
        for (const std::string& id : identities) {
            BackupTreeNode identity{true, {}, id, {}};
            for (const catalog::ComponentRow& component : catalog::ComponentsOf(catalog::ComponentScope::Identity))
                identity.Children.push_back(item(component.Kind, id));
            top.Children.push_back(std::move(identity));
        }
        tree.push_back(std::move(top));
    }
    BackupTreeNode common{true, {}, {}, {}};
    for (const catalog::ComponentRow& component : catalog::ComponentsOf(catalog::ComponentScope::Common))
        common.Children.push_back(item(component.Kind, {}));
    tree.push_back(std::move(common));
    return tree;
}

bool HasCheckedItem(const std::vector<BackupTreeNode>& topNodes) {
    for (const BackupTreeNode& node : topNodes) {
        if (!node.Checked)
            continue;
        // Follows the same rule as the walk: a checked node without children is itself an item,
        // while a checked parent whose children are all unchecked holds none.
        if (node.Children.empty() || HasCheckedItem(node.Children))
            return true;
    }
    return false;
}

StagingResult StageSelection(const std::vector<BackupTreeNode>& topNodes, std::vector<std::string>& indexLines,
                             const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                             const std::function<bool()>& cancelled) {
    StagingResult result;
    StagingWalk walk{indexLines, stagingFolder, progress, cancelled, result.Problems, result.FromPlace};
    // Asked once, before the first copy, so all stores of a run are treated alike.
    walk.storesInPlace = !platform::registry::WineserverRunning(platform::CurrentPrefix().Root());
    for (std::size_t top = 0; top < topNodes.size() && !cancelled(); ++top)
        walk.Stage(topNodes[top], static_cast<int>(top), 0);
    result.Staged = walk.staged;
    // With three items reached, three missing gives true and two gives false. The staged test
    // keeps an empty walk, where 0 equals 0, from counting as all missing.
    result.AllMissing = walk.staged && walk.missing == walk.items;
    return result;
}

}  // namespace backup
