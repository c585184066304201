#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "restore/swap_completion.h"

namespace restore {

// One swap a killed restore left, and what became of it.
struct ReplayedSwap {
    std::string Component;         // "My Documents"; empty when the journal itself failed
    std::filesystem::path Target;  // where the component lives
    SwapState State = SwapState::Stuck;
    std::string Detail;  // what is left beside it, or why it could not be put back
};

struct SetAsideReplay {
    std::vector<ReplayedSwap> Swaps;

    // No component is left half swapped or missing: a backup or a restore
    // may run.
    bool Whole() const;
};

// Puts back whole every component whose swap a killed restore cut, from the
// journal of the current prefix: the data as it was back in its place when
// the saved copy was not yet whole on the disk, else the saved copy in its
// place and the old data removed. Records of components that are whole now,
// or of which nothing is left to put back, are dropped (the latter is told
// this once); one that cannot be put back stays, so each later replay
// names it again until the user has put it right. Records whose paths do
// not lie beside their target under the names a restore gives them are
// not acted on. The caller holds the run lock of the current prefix, so no
// restore is writing the journal meanwhile. Never throws.
SetAsideReplay ReplaySetAsideJournal();

// For the user: each component put back, or not, and where; nothing when no
// swap was cut.
std::optional<std::string> ReplayText(const SetAsideReplay& replay);

}  // namespace restore
