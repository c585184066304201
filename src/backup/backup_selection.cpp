#include "backup/backup_selection.h"

#include "backup/staging_engine_file_copies.h"
#include "backup/staging_engine_folder_copies.h"
#include "backup/staging_engine_registry_copies.h"

namespace backup {

namespace {

struct StagingWalk {
    std::vector<std::string>& indexLines;
    const std::string& stagingFolder;
    const catalog::ProgressCallback& progress;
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

const char* ComponentName(ComponentKind kind) {
    switch (kind) {
    case ComponentKind::Messages: return "Messages";
    case ComponentKind::Accounts: return "Accounts";
    case ComponentKind::MessageRules: return "Message Rules";
    case ComponentKind::BlockedSenders: return "Blocked Senders List";
    case ComponentKind::Signatures: return "Signatures";
    case ComponentKind::Settings: return "Settings";
    case ComponentKind::AddressBook: return "Address Book";
    case ComponentKind::MyDocuments: return "My Documents";
    case ComponentKind::Favorites: return "Favorites";
    }
    return "";
}

std::vector<BackupTreeNode> WholeBackupTree(const std::vector<std::string>& identities) {
    const auto item = [](ComponentKind kind, const std::string& identityId) {
        return BackupTreeNode{true, kind, identityId, {}};
    };
    std::vector<BackupTreeNode> tree;
    if (!identities.empty()) {
        BackupTreeNode top{true, {}, {}, {}};
        for (const std::string& id : identities) {
            BackupTreeNode identity{true, {}, id, {}};
            for (const ComponentKind kind : kIdentityComponents) identity.Children.push_back(item(kind, id));
            top.Children.push_back(std::move(identity));
        }
        tree.push_back(std::move(top));
    }
    BackupTreeNode common{true, {}, {}, {}};
    for (const ComponentKind kind : kCommonComponents) common.Children.push_back(item(kind, {}));
    tree.push_back(std::move(common));
    return tree;
}

bool HasCheckedItem(const std::vector<BackupTreeNode>& topNodes) {
    for (const BackupTreeNode& node : topNodes) {
        if (!node.Checked) continue;
        if (node.Children.empty() || HasCheckedItem(node.Children)) return true;
    }
    return false;
}

bool StageSelection(const std::vector<BackupTreeNode>& topNodes, std::vector<std::string>& indexLines,
                    const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                    const std::function<bool()>& cancelled) {
    StagingWalk walk{indexLines, stagingFolder, progress, cancelled};
    for (std::size_t top = 0; top < topNodes.size() && !cancelled(); ++top)
        walk.Stage(topNodes[top], static_cast<int>(top), 0);
    return walk.staged;
}

}  // namespace backup
