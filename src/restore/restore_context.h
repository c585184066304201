#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/progress.h"
#include "restore/set_aside_journal.h"
#include "restore/swap_completion.h"

namespace restore {

// What the routines of one restore run share: the staging folder, the journal
// of what is set aside and the time that names it, the progress callback with
// the status line of the component at work, and the items that failed.
class RestoreContext {
public:
    RestoreContext(const std::string& stagingFolder, catalog::ProgressCallback progress,
                   OldData oldData = OldData::Remove);

    const std::string& StagingFolder() const { return stagingFolder_; }
    SetAsideJournal& Journal() { return journal_; }

    // "<name> (restored DD-MM-YYYY HH-MM-SS, unfinished)" and
    // "<name> (before restore DD-MM-YYYY HH-MM-SS)": what a thing set aside
    // beside <name> is and when the restore began.
    std::string UnfinishedName(const std::string& name) const;
    std::string BeforeName(const std::string& name) const;

    // The host path of a staged file; nothing when the name is not a flat
    // name of the staging folder (an archive's index could name any path).
    std::optional<std::filesystem::path> StagedFile(const std::string& stagedName) const;

    void SetStatusLine(std::string statusLine) { statusLine_ = std::move(statusLine); }
    // Shows the percent under the status line; false from the first time the
    // callback asks to stop.
    bool Report(int percent);
    bool Stopped() const { return stopped_; }

    // What a folder swap does with the old data, and the swaps that left
    // theirs aside (with OldData::Keep) for later.
    OldData WhatOfOldData() const { return oldData_; }
    void LeftAside(SwapRecord swap) { leftAside_.push_back(std::move(swap)); }
    const std::vector<SwapRecord>& SwapsLeftAside() const { return leftAside_; }

    // One item that was not restored: the component and the item, and why.
    void Fail(const std::string& item, const std::string& reason);
    const std::vector<std::string>& Failures() const { return failures_; }

private:
    std::string stagingFolder_;
    std::filesystem::path stagingHost_;
    SetAsideJournal journal_;
    std::string runTime_;
    catalog::ProgressCallback progress_;
    std::string statusLine_;
    bool stopped_ = false;
    std::vector<std::string> failures_;
    OldData oldData_;
    std::vector<SwapRecord> leftAside_;
};

}  // namespace restore
