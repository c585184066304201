#pragma once

#include <memory>
#include <string>
#include <vector>

#include "restore/restore_plan.h"

namespace restore {

// What an unpacked archive offers to restore, ticked as the restore wizard
// first shows it.
struct RestoreSelection {
    // The lines of the backup index in index order; the nodes point into
    // them, so they must live as long as the nodes are read.
    std::vector<std::unique_ptr<TMyItem>> Index;
    // The distinct non-empty user names of the index in order of first
    // appearance, names that differ only in letter case counting once.
    std::vector<std::string> SavedIdentities;
    // Every node checked. First the "Identities" group (when some identity
    // has a component): its children are the identity nodes, which carry the
    // saved user name, each with its components in tree order. Then the
    // "Common" group, whose component nodes carry no user name. A component
    // without index lines, an identity without components and a group
    // without children are left out.
    std::vector<RestoreNode> Roots;
};

// Reads index.txt of the staging folder (a Windows path, with or without its
// trailing backslash). No index, or one that cannot be read: nothing offered.
RestoreSelection ReadRestoreSelection(const std::string& stagingFolder);

// The identities of this machine that have a store root, and their user
// names, index for index.
struct PresentIdentities {
    std::vector<std::string> Ids;
    std::vector<std::string> Names;
};

PresentIdentities ReadPresentIdentities();

// Each saved identity onto the first present identity of its user name in
// any letter case, checked; a saved name without a namesake gets no line.
// Ids differ from machine to machine, so names are all that can match.
std::vector<MappingLine> MappingsByUserName(const std::vector<std::string>& savedIdentities,
                                            const PresentIdentities& present);

// True when the tree holds a checked component that a restore would reach:
// an unchecked node hides its whole subtree; a component outside the
// identities counts as it stands, one of an identity only while a checked
// mapping line takes that identity.
bool CanRestore(const std::vector<RestoreNode>& roots, const std::vector<MappingLine>& mappings);

}  // namespace restore
