/*
 * Turns the index of an unpacked archive into the tree of restorable components and pairs its
 * identities with those of this machine. ReadRestoreSelection loads the index lines, collects the
 * user names and builds the nodes, which point into the loaded lines. ReadPresentIdentities and
 * MappingsByUserName supply the mapping lines for the identities. CanRestore then tells from tree
 * and mapping together whether a restore has anything to do.
 */
#include "restore/restore_selection.h"

#include <algorithm>

#include "catalog/backup_index.h"
#include "catalog/components.h"
#include "mailenv/identities.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "platform/text_case.h"

namespace restore {

namespace {

bool AnyEqualIgnoringCase(const std::vector<std::string>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&name](const std::string& other) { return platform::EqualIgnoringCase(other, name); });
}

// The components of one scope that have index lines, each holding every line
// of its extension and user name in index order; Common components take the
// lines without a user name.
std::vector<RestoreNode> ComponentNodes(const std::vector<std::unique_ptr<TMyItem>>& index,
                                        const std::string& identityName, catalog::ComponentScope scope) {
    std::vector<RestoreNode> nodes;
    for (const catalog::ComponentRow& component : catalog::ComponentsOf(scope)) {
        // A node starts checked and without items, and is added to the result only if the search
        // below finds some.
        RestoreNode node{true, component.Kind, identityName, component.Extension, {}, {}};
        // The whole index is searched for each component. For the Common scope identityName is
        // empty, so the comparison of user names lets through only lines without one.
        for (const auto& item : index)
            if (platform::EqualIgnoringCase(catalog::StagedNameExtension(item->StagedName), node.Ext) &&
                platform::EqualIgnoringCase(item->UserName, identityName))
                node.Items.push_back(item.get());
        if (!node.Items.empty())
            nodes.push_back(std::move(node));
    }
    return nodes;
}

// The Kind given here is a filler: the restore run and the removal search read Kind only on nodes
// without children. A group must therefore not be made from an empty list, which
// ReadRestoreSelection checks before each call.
RestoreNode GroupNode(std::vector<RestoreNode> children, const std::string& identityName = {}) {
    return {true, catalog::ComponentKind::Messages, identityName, {}, {}, std::move(children)};
}

}  // namespace

RestoreSelection ReadRestoreSelection(const std::string& stagingFolder) {
    RestoreSelection selection;
    const std::string indexFile = platform::JoinPath(stagingFolder, catalog::kIndexFileName);
    if (!platform::FileExists(indexFile))
        return selection;
    for (const std::string& line : catalog::LoadIndexFile(indexFile)) {
        // Each item has its own heap allocation, so its address holds while Index grows and when
        // the selection is moved to the caller. The nodes' plain pointers depend on that.
        auto& item = selection.Index.emplace_back(std::make_unique<TMyItem>(catalog::ParseIndexLine(line)));
        // The first spelling met is the one kept: "Work" followed by "WORK" gives the single name
        // "Work".
        if (!item->UserName.empty() && !AnyEqualIgnoringCase(selection.SavedIdentities, item->UserName))
            selection.SavedIdentities.push_back(item->UserName);
    }

    std::vector<RestoreNode> identities;
    for (const std::string& name : selection.SavedIdentities) {
        // Without components an identity would pass for a component of its own.
        std::vector<RestoreNode> components = ComponentNodes(selection.Index, name, catalog::ComponentScope::Identity);
        if (!components.empty())
            identities.push_back(GroupNode(std::move(components), name));
    }
    // Identities go in before the common components, and the restore later follows this order.
    if (!identities.empty())
        selection.Roots.push_back(GroupNode(std::move(identities)));
    std::vector<RestoreNode> common = ComponentNodes(selection.Index, {}, catalog::ComponentScope::Common);
    if (!common.empty())
        selection.Roots.push_back(GroupNode(std::move(common)));
    return selection;
}

PresentIdentities ReadPresentIdentities() {
    PresentIdentities present;
    mailenv::GetIdentityList(present.Ids);
    // One name is added for each id, so both lists have equal length, and MappingsByUserName can
    // use one position for both.
    for (const std::string& id : present.Ids)
        present.Names.push_back(mailenv::GetIdentityUserName(id));
    return present;
}

std::vector<MappingLine> MappingsByUserName(const std::vector<std::string>& savedIdentities,
                                            const PresentIdentities& present) {
    std::vector<MappingLine> lines;
    for (const std::string& saved : savedIdentities) {
        for (std::size_t at = 0; at < present.Names.size(); ++at) {
            if (platform::EqualIgnoringCase(present.Names[at], saved)) {
                lines.push_back({true, {saved, present.Names[at], present.Ids[at]}});
                // Stops at the first match, so a saved name gets at most one line even when two
                // present identities share it. Two saved names cannot claim the same identity if
                // they differ in more than letter case.
                break;
            }
        }
    }
    return lines;
}

// Looks for the first component that qualifies and stops there. A group without one does not end
// the search, as a later sibling may still have one.
bool CanRestore(const std::vector<RestoreNode>& roots, const std::vector<MappingLine>& mappings) {
    for (const RestoreNode& node : roots) {
        if (!node.Checked)
            continue;
        if (!node.Children.empty()) {
            if (CanRestore(node.Children, mappings))
                return true;
            continue;
        }
        if (node.IdentityName.empty())
            return true;
        // The same test as in FindTarget, so a component counts here when the restore would find a
        // checked line for its identity.
        for (const MappingLine& line : mappings)
            if (line.Checked && platform::EqualIgnoringCase(line.Pair.SavedName, node.IdentityName))
                return true;
    }
    return false;
}

}  // namespace restore
