#pragma once

// Removes, on a thread of its own, the old data a restore left aside
// (RestoreAll with OldData::Keep), so that the restore's outcome shows
// without waiting for the disk to give the old data's room back, which can
// take longer than all the rest of the restore. Each swap's record leaves
// the journal once its old data is gone; a run cut off before leaves the
// records to the next start, which finishes the removal.

#include <future>
#include <string>
#include <vector>

#include "restore/set_aside_journal.h"

namespace restore {

class OldDataRemoval {
public:
    // Starts at once, on the journal of the current prefix. Going waits for
    // the removal to end, as the future of std::async does.
    explicit OldDataRemoval(std::vector<SwapRecord> leftAside);
    OldDataRemoval(const OldDataRemoval&) = delete;
    OldDataRemoval& operator=(const OldDataRemoval&) = delete;

    // Waits for the removal to end: each component whose old data could not
    // all be removed, with where the rest of it is. Empty when all went.
    std::vector<std::string> Wait();

private:
    // The removal reads the records in place; ended_, declared after them,
    // goes first and so waits for it.
    std::vector<SwapRecord> leftAside_;
    std::future<std::vector<std::string>> ended_;
};

}  // namespace restore
