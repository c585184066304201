#pragma once

#include <string>
#include <vector>

#include "catalog/progress.h"
#include "restore/restore_plan.h"
#include "restore/set_aside_journal.h"
#include "restore/swap_completion.h"

namespace restore {

struct RestoreRunResult {
    // mrOk: every reached component was restored; mrCancel: the restore was
    // refused or some item was not restored; mrAbort: the user stopped it;
    // mrNo: no checked component was reached.
    int Outcome = 0;
    // Why nothing was restored at all (the prefix's Wine is running).
    std::string Refusal;
    // Each item that was not restored, in the order met: what and why.
    std::vector<std::string> FailedItems;
    // With OldData::Keep: the swaps whose old data is still aside, for
    // OldDataRemoval.
    std::vector<SwapRecord> LeftAside;
};

// Why a restore is refused while Wine runs in the current prefix, and what to
// do about it.
std::string WineRunningText();

// The first checked mapping line whose saved name equals identityName without
// regard to case gives the target identity's id; "" when there is none.
std::string FindTarget(const std::vector<MappingLine>& mappings, const std::string& identityName);

// Restores every checked component of the tree, in tree order, into the
// current prefix: a node not checked hides everything below it; a leaf
// without items is no component and is passed over; a component of an
// identity without a checked mapping is skipped silently. stagingFolder is a
// Windows path, with or without its trailing backslash. progress hears the
// status line of each component and its percent; its false stops the run
// between items and components.
//
// Before the first change, a running wineserver of the prefix refuses the
// whole restore. An item that cannot be restored is reported and the run
// goes on; a folder or file component with an item that could not be
// written keeps its old data, while a line of a folder refused for what it
// names is left out of a folder restored all the same.
// Staged files are moved into place where they can be, so the staging folder
// is spent after a run. With OldData::Keep the old data of the folders
// replaced is left aside, for the caller to remove while the outcome shows.
RestoreRunResult RestoreAll(const std::vector<RestoreNode>& roots, const std::vector<MappingLine>& mappings,
                            const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                            OldData oldData = OldData::Remove);

// The text the Restore command shows for an outcome of mrCancel: "Restore
// failed", then why: the refusal, or how many items failed and the first few.
std::string RestoreFailedText(const RestoreRunResult& result);

}  // namespace restore
