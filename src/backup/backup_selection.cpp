#include "backup/backup_selection.h"

#include "backup/staging_engine_file_copies.h"
#include "backup/staging_engine_folder_copies.h"
#include "backup/staging_engine_registry_copies.h"

namespace backup {

namespace {

struct StagingWalk {
    std::vector<std::string>& indexLines;
    const std::string& stagingFolder;
    const ProgressCallback& progress;
    const std::function<bool()>& cancelled;
    bool staged = false;

    void StageItem(const BackupTreeNode& item, int identityNumber) {
        staged = true;
        const std::string& id = item.IdentityId;
        switch (item.Kind) {
        case ComponentKind::Messages: CopyMessages(indexLines, stagingFolder, progress, id, identityNumber); break;
        case ComponentKind::Accounts: CopyAccounts(indexLines, stagingFolder, progress, id, identityNumber); break;
        case ComponentKind::MessageRules: CopyRules(indexLines, stagingFolder, progress, id, identityNumber); break;
        case ComponentKind::BlockedSenders:
            CopyBlockedSenders(indexLines, stagingFolder, progress, id, identityNumber);
            break;
        case ComponentKind::Signatures: CopySignatures(indexLines, stagingFolder, progress, id, identityNumber); break;
        case ComponentKind::Settings: CopySettings(indexLines, stagingFolder, progress, id, identityNumber); break;
        case ComponentKind::AddressBook: CopyAddressBook(indexLines, stagingFolder, progress); break;
        case ComponentKind::MyDocuments: CopyMyDocuments(indexLines, stagingFolder, progress); break;
        case ComponentKind::Favorites: CopyFavorites(indexLines, stagingFolder, progress); break;
        }
    }

    // position: the node's place among its siblings; parentPosition: its parent's.
    void Stage(const BackupTreeNode& node, int position, int parentPosition) {
        if (cancelled() || !node.Checked) return;
        if (node.Children.empty()) StageItem(node, parentPosition);
        for (std::size_t child = 0; child < node.Children.size() && !cancelled(); ++child)
            Stage(node.Children[child], static_cast<int>(child), position);
    }
};

}  // namespace

bool HasCheckedItem(const std::vector<BackupTreeNode>& topNodes) {
    for (const BackupTreeNode& node : topNodes) {
        if (!node.Checked) continue;
        if (node.Children.empty() || HasCheckedItem(node.Children)) return true;
    }
    return false;
}

bool StageSelection(const std::vector<BackupTreeNode>& topNodes, std::vector<std::string>& indexLines,
                    const std::string& stagingFolder, const ProgressCallback& progress,
                    const std::function<bool()>& cancelled) {
    StagingWalk walk{indexLines, stagingFolder, progress, cancelled};
    for (std::size_t top = 0; top < topNodes.size() && !cancelled(); ++top)
        walk.Stage(topNodes[top], static_cast<int>(top), 0);
    return walk.staged;
}

}  // namespace backup
