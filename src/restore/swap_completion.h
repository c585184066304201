#pragma once

#include <string>

#include "restore/set_aside_journal.h"

namespace restore {

// How a swap ended.
enum class SwapState {
    Restored,  // the saved copy is in the target's place
    KeptOld,   // the data as it was is in the target's place (or, where there was none, still none)
    Missing,   // nothing of the component is left: not the target, nor a copy beside it
    Stuck,     // neither could be put in its place; the record stays for the next replay
};

struct SwapEnd {
    SwapState State = SwapState::Stuck;
    // For Stuck, why; otherwise what is left beside the target (an old tree
    // that could not be removed, a program folder that stays in it); may be empty.
    std::string Detail;
    // With OldData::Keep: the old data waits aside under its record.
    bool OldDataAside = false;
};

// What becomes of a folder's old data once the saved copy is in its place.
enum class OldData {
    Remove,  // removed, and the record dropped
    Keep,    // left aside with its record, for RemoveOldData to remove later
};

// Carries a swap whose saved copy is whole on the disk (record.Complete) to
// its end from whatever state it was cut in, one rename at a time, each of
// which leaves a state this can carry on from: the old data is renamed
// aside, the saved copy in, the program's own folders moved over from the
// old tree, the old tree removed, and the record dropped. Should the saved
// copy fail to take the place, the old data goes back, the record is marked
// unfinished and the saved copy removed. A target that exists beside both
// copies is taken for a folder made anew since (Wine makes My Documents at
// its start) when it is empty, and left alone otherwise. With OldData::Keep
// the swap stops once the program's folders are over, its record still
// there, so a run cut off before RemoveOldData leaves the next start to
// finish it.
SwapEnd FinishSwap(SetAsideJournal& journal, SwapRecord record, OldData old = OldData::Remove);

// Removes the old data a swap finished with OldData::Keep left aside (the
// program's folders are already out of it), then drops its record.
SwapEnd RemoveOldData(SetAsideJournal& journal, const SwapRecord& record);

// Takes back a swap that will not go on: the record is marked unfinished
// first (so a cut removal is never taken for a whole copy), then what was
// built is removed and the record dropped. The target is not touched.
SwapEnd UndoSwap(SetAsideJournal& journal, SwapRecord record);

}  // namespace restore
