/*
 * Carries out a restore by walking the checked tree and passing each component to the routine for
 * its storage form. RestoreAll owns the RestoreContext, which the walk and the routines share for
 * progress, stop requests, failures and swaps left aside. The check for a running Wine comes
 * before the first component, and its refusal ends the walk. Once the walk is over, RestoreAll
 * turns what was gathered into one outcome, and RestoreFailedText words the failures.
 */
#include "restore/restore_run.h"

#include <QCoreApplication>

#include <exception>

#include "catalog/components.h"
#include "platform/registry/wineserver_probe.h"
#include "platform/text_case.h"
#include "platform/user_interaction.h"
#include "platform/wine_prefix.h"
#include "restore/restore_context.h"
#include "restore/restore_file.h"
#include "restore/restore_folder.h"
#include "restore/restore_registry.h"

namespace restore {

namespace {

// Used both for the lines printed and for the "more" count, which must agree.
constexpr std::size_t kFailuresNamed = 5;

// Holds what must last from one component to the next: done_ tells that a component was reached,
// and refusal_ that the run may not start. Both arguments are kept as references and must outlive
// the walk.
class RestoreWalk {
public:
    RestoreWalk(const std::vector<MappingLine>& mappings, RestoreContext& context)
        : mappings_(mappings), context_(context) {}

    // Stops at a node not checked; restores a leaf; visits the children of
    // any other node in order.
    void Visit(const RestoreNode& node) {
        if (Ended() || !node.Checked)
            return;
        if (node.Children.empty()) {
            RestoreComponent(node);
            return;
        }
        for (const auto& child : node.Children) {
            Visit(child);
            if (Ended())
                return;
        }
    }

    // A failed item is not among the reasons to end: the walk goes on to the next component, and
    // the failure stays recorded in the context.
    bool Ended() const { return context_.Stopped() || !refusal_.empty(); }
    bool Done() const { return done_; }
    const std::string& Refusal() const { return refusal_; }

private:
    // One checked leaf: a component, restored into the place this system has for it.
    void RestoreComponent(const RestoreNode& node) {
        // An identity whose components were all removed, or a group left
        // empty: no component, nothing to restore.
        if (node.Items.empty())
            return;
        // Asked only until the first component gets through. Later the refusal would be untrue, as
        // its text promises that nothing was changed.
        if (!done_ && platform::registry::WineserverRunning(platform::CurrentPrefix().Root())) {
            refusal_ = WineRunningText();
            return;
        }
        // Set before the mapping is looked up, so a component of an unmapped identity counts as
        // reached although it is then skipped.
        done_ = true;

        const catalog::ComponentRow& component = catalog::Component(node.Kind);
        std::string targetId;
        std::string name = component.Name;
        if (!node.IdentityName.empty()) {
            targetId = FindTarget(mappings_, node.IdentityName);
            if (targetId.empty())
                return;
            name += " of " + node.IdentityName;
        }
        // Set before the first report, so that the report goes out under this component's status
        // line. When that report returns false, the component is not begun.
        context_.SetStatusLine(component.StatusLine);
        if (!context_.Report(0))
            return;
        try {
            // An exception from a routine costs only this component: it becomes a failure under
            // the component's name and the walk continues.
            RunRoutine(component, node, targetId, name);
        } catch (const std::exception& error) {
            context_.Fail(name, error.what());
        }
        context_.Report(100);
    }

    // The one place a storage form meets its restore routine.
    void RunRoutine(const catalog::ComponentRow& component, const RestoreNode& node, const std::string& targetId,
                    const std::string& name) {
        switch (component.Form) {
        case catalog::StorageForm::MessageStore:
        // Both folder forms share one routine. The two dump forms below take the target identity's
        // id instead of a place.
        case catalog::StorageForm::Folder: RestoreFolder(context_, component.Place(targetId), node, name); break;
        case catalog::StorageForm::SingleFile:
            // Only the first item is used; front() is valid because RestoreComponent returns early
            // on a node without items.
            RestoreFile(context_, component.Place(targetId), *node.Items.front(), name);
            break;
        case catalog::StorageForm::AccountsDump: RestoreAccounts(context_, node, targetId, name); break;
        case catalog::StorageForm::IdentityDump: RestoreRegistry(context_, node, targetId, name); break;
        }
    }

    const std::vector<MappingLine>& mappings_;
    RestoreContext& context_;
    bool done_ = false;
    // Empty means not refused, which Ended and RestoreAll both rely on.
    std::string refusal_;
};

}  // namespace

std::string WineRunningText() {
    return QCoreApplication::translate("RestoreRun",
                                       "Wine is running in the prefix \"%1\": it would overwrite the registry that "
                                       "the restore writes, and its programs may be using the files it replaces. "
                                       "Close every program of the prefix (or run \"wineserver -k\") and restore "
                                       "again. Nothing was changed.")
        .arg(QString::fromStdString(platform::CurrentPrefix().Root().string()))
        .toStdString();
}

// An unchecked line is passed over even if its name matches: with "Work" unchecked for id 1 and
// "work" checked for id 2, the answer for "WORK" is 2. Callers take an empty answer as a reason to
// skip the component.
std::string FindTarget(const std::vector<MappingLine>& mappings, const std::string& identityName) {
    for (const MappingLine& line : mappings)
        if (line.Checked && platform::EqualIgnoringCase(line.Pair.SavedName, identityName))
            return line.Pair.TargetId;
    return "";
}

RestoreRunResult RestoreAll(const std::vector<RestoreNode>& roots, const std::vector<MappingLine>& mappings,
                            const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                            OldData oldData) {
    // Declared before the walk, which keeps a reference to it, and read again for the result once
    // the walk has ended.
    RestoreContext context(stagingFolder, progress, oldData);
    RestoreWalk walk(mappings, context);
    for (const RestoreNode& root : roots) {
        walk.Visit(root);
        if (walk.Ended())
            break;
    }

    RestoreRunResult result;
    result.Refusal = walk.Refusal();
    result.FailedItems = context.Failures();
    result.LeftAside = context.SwapsLeftAside();
    // The order of these tests matters. A refusal leaves done_ false, so it must be tested before
    // mrNo. Failures come before the stop, so a run that the user stops after an item has failed
    // ends as mrCancel and the failure gets shown.
    if (!result.Refusal.empty())
        result.Outcome = platform::mrCancel;
    else if (!walk.Done())
        result.Outcome = platform::mrNo;
    else if (!result.FailedItems.empty())
        result.Outcome = platform::mrCancel;
    else if (context.Stopped())
        result.Outcome = platform::mrAbort;
    else
        result.Outcome = platform::mrOk;
    return result;
}

std::string RestoreFailedText(const RestoreRunResult& result) {
    if (!result.Refusal.empty())
        return QCoreApplication::translate("RestoreRun", "Restore failed: %1")
            .arg(QString::fromStdString(result.Refusal))
            .toStdString();
    // Seven failures give the headline with 7, five lines in the order met, and "... and 2 more".
    // Without a refusal or failed items only the bare sentence is left.
    const std::size_t count = result.FailedItems.size();
    if (count == 0)
        return QCoreApplication::translate("RestoreRun", "Restore failed").toStdString();
    std::string text =
        (count == 1
             ? QCoreApplication::translate("RestoreRun", "Restore failed: 1 item was not restored:")
             : QCoreApplication::translate("RestoreRun", "Restore failed: %1 items were not restored:").arg(count))
            .toStdString();
    for (std::size_t i = 0; i < count && i < kFailuresNamed; ++i)
        text += "\n" + result.FailedItems[i];
    if (count > kFailuresNamed)
        text += "\n" +
                QCoreApplication::translate("RestoreRun", "... and %1 more").arg(count - kFailuresNamed).toStdString();
    return text;
}

}  // namespace restore
