/*
 * Writes a node's staged registry dumps back under a target identity. Both entry points get the
 * first dump's path from FirstDump, which checks the staged name, and take the saved identity from
 * the first item; accounts import one dump, the other components a numbered series.
 */
#include "restore/restore_registry.h"

#include "mailenv/identities.h"
#include "mailenv/registry_dump.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"

namespace restore {

namespace {

// The staging folder's path of the node's dump; nothing, reported, when the
// index names no flat file of the staging folder.
std::optional<std::string> FirstDump(RestoreContext& context, const RestoreNode& node,
                                     const std::string& componentName) {
    // The node must have at least one item: front() on an empty list is undefined.
    const TMyItem& item = *node.Items.front();
    if (!context.StagedFile(item.StagedName)) {
        context.Fail(componentName, "its staged name \"" + item.StagedName + "\" is no file of the staging folder");
        return std::nullopt;
    }
    return platform::JoinPath(context.StagingFolder(), item.StagedName);
}

}  // namespace

void RestoreAccounts(RestoreContext& context, const RestoreNode& node, const std::string& targetId,
                     const std::string& componentName) {
    const auto dump = FirstDump(context, node, componentName);
    if (!dump)
        return;
    const std::string base = mailenv::GetAccountsKey(targetId);
    mailenv::ImportRegistryBranch(*dump, node.Items.front()->IdOrAttr, targetId, base, base);
}

void RestoreRegistry(RestoreContext& context, const RestoreNode& node, const std::string& targetId,
                     const std::string& componentName) {
    const auto first = FirstDump(context, node, componentName);
    if (!first)
        return;
    const std::string& savedId = node.Items.front()->IdOrAttr;
    const std::string scope = "Identities\\" + targetId;
    // With a first dump named "rules.x" the stem is "rules.", so the loop goes on to "rules.0",
    // "rules.1" and, after 9, "rules.10".
    const std::string stem = first->substr(0, first->size() - 1);
    std::string dump = *first;
    for (int number = 0;; ++number) {
        mailenv::ImportRegistryBranch(dump, savedId, targetId, "", scope);
        dump = stem + std::to_string(number);
        // The first gap ends the series: with 0, 1 and 3 present, 3 is not imported.
        if (!platform::FileExists(dump))
            break;
    }
}

}  // namespace restore
