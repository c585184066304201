#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backup/staging_files_from_place.h"
#include "catalog/components.h"
#include "catalog/item_problems.h"
#include "catalog/progress.h"

namespace backup {

// The user's choice as the wizard's tree holds it. A node without children
// is an item to stage; the others only group them.
struct BackupTreeNode {
    bool Checked = false;
    catalog::ComponentKind Kind = catalog::ComponentKind::Messages;
    std::string IdentityId;
    std::vector<BackupTreeNode> Children;
};

// The one rule of what gets staged: an item is staged only when it and every
// node above it are checked; an unchecked node excludes its whole branch.

// The tree the wizard offers, everything checked: "Identities" (only when
// there are identities) with one node per identity id of identities in that
// order and its components, then "Common" with its components.
std::vector<BackupTreeNode> WholeBackupTree(const std::vector<std::string>& identities);

// True when at least one item would be staged.
bool HasCheckedItem(const std::vector<BackupTreeNode>& topNodes);

// What a staging walk did.
struct StagingResult {
    // At least one item was handed to a copy routine.
    bool Staged = false;
    // What the archive lacks, in tree order; the walk went on with the
    // others: each component missing as a whole ("<component>[ of <user
    // name>]" and why), each file or folder that could not be read or was
    // gone, and each entry of a folder that the archive cannot hold (a pipe,
    // a device, a socket, a folder on another file system), by its path.
    std::vector<catalog::ItemProblem> Problems;
    // Every item handed over was missing: nothing the user chose is staged.
    bool AllMissing = false;
    // The files the archive takes from their place, in the order staged;
    // the staging folder holds the rest.
    FilesFromPlace FromPlace;
};

// Stages the items the rule selects, in tree order, each by the copy routine
// of its component's storage form; an identity item's identity number is the position of its
// parent among its siblings. Before each node the walk asks cancelled() and
// stops once it answers true.
StagingResult StageSelection(const std::vector<BackupTreeNode>& topNodes, std::vector<std::string>& indexLines,
                             const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                             const std::function<bool()>& cancelled);

}  // namespace backup
