/*
 * Swaps one staged file in for a host file through a journaled sequence. The swap is recorded
 * first, the staged file is then placed beside the target and synced, the record is marked
 * complete, and FinishSwap carries it out. Until that mark is recorded, failures after placing
 * starts are undone through UndoSwap; afterwards the outcome comes from FinishSwap's state.
 */
#include "restore/restore_file.h"

#include <stdexcept>

#include "restore/restore_host_files.h"
#include "restore/restore_target.h"
#include "restore/swap_completion.h"

namespace restore {

void RestoreFile(RestoreContext& context, const std::string& targetFile, const TMyItem& item,
                 const std::string& componentName) {
    if (targetFile.empty())
        return;
    const auto staged = context.StagedFile(item.StagedName);
    if (!staged) {
        context.Fail(componentName, "its staged name \"" + item.StagedName + "\" is no file of the staging folder");
        return;
    }
    std::string reason;
    const auto target = ResolveHostTarget(targetFile, false, reason);
    if (!target) {
        context.Fail(componentName, reason);
        return;
    }

    SwapRecord swap;
    swap.Form = SwapForm::File;
    swap.Component = componentName;
    swap.Target = target->Real;
    swap.Built = FreePathIn(target->Real.parent_path(), context.UnfinishedName(target->Real.filename().string()));
    SetAsideJournal& journal = context.Journal();
    // Recorded before anything is written at Built, so an interrupted run leaves a record of the
    // unfinished file.
    journal.Record(swap);
    // Takes the incoming file back, the target left as it was.
    const auto discard = [&] {
        if (const SwapEnd end = UndoSwap(journal, swap); !end.Detail.empty())
            context.Fail(componentName, end.Detail);
    };
    const auto keep = [&](const std::string& reason) {
        context.Fail(componentName, "\"" + targetFile + "\" could not be replaced, and was kept as it was: " + reason);
        discard();
    };
    switch (PlaceStagedFile(*staged, swap.Built, reason)) {
    // Nothing was put at Built, so only the record has to go; a file absent from the archive is
    // not reported.
    case PlaceResult::Missing: journal.Forget(swap.Built); return;
    case PlaceResult::Failed:
        context.Fail(componentName, reason);
        discard();
        return;
    case PlaceResult::Placed: break;
    }
    if (!SyncFile(swap.Built)) {
        keep(LastErrorText());
        return;
    }
    // Set only after the sync, so a record marked complete never names contents that may not have
    // reached the disk.
    swap.Complete = true;
    try {
        journal.Record(swap);
    } catch (const std::runtime_error& error) {
        // keep passes this same swap to UndoSwap, so the mark must be cleared first.
        swap.Complete = false;
        keep(error.what());
        return;
    }
    const SwapEnd end = FinishSwap(journal, swap);
    switch (end.State) {
    case SwapState::Restored: break;
    case SwapState::KeptOld:
        context.Fail(componentName,
                     "\"" + targetFile + "\" could not be replaced, and was kept as it was: " + end.Detail);
        break;
    case SwapState::Missing:
        context.Fail(componentName, "\"" + targetFile + "\" and the copy beside it went missing during the swap");
        break;
    case SwapState::Stuck:
        context.Fail(componentName, "\"" + targetFile + "\" could not be replaced: " + end.Detail +
                                        "; the program puts it back before its next backup or restore");
        break;
    }
}

}  // namespace restore
