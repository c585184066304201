/*
 * Removes left-aside data in the background and hands the outcome over through a future. The
 * constructor starts the work and Wait collects the result, which can be taken once: a second call
 * finds no valid future and returns an empty list.
 */
#include "restore/old_data_removal.h"

#include <exception>
#include <functional>
#include <system_error>
#include <utility>

#include "restore/swap_completion.h"

namespace restore {

namespace {

// An exception becomes one more line of the result and ends the loop, so swaps after it are not
// tried in this run.
std::vector<std::string> RemoveAll(const std::filesystem::path& journalFile, const std::vector<SwapRecord>& leftAside) {
    std::vector<std::string> left;
    try {
        SetAsideJournal journal(journalFile);
        for (const SwapRecord& swap : leftAside) {
            const SwapEnd end = RemoveOldData(journal, swap);
            if (!end.Detail.empty())
                left.push_back(swap.Component + " (" + end.Detail + ")");
        }
    } catch (const std::exception& error) {
        left.push_back(error.what());
    }
    return left;
}

}  // namespace

OldDataRemoval::OldDataRemoval(std::vector<SwapRecord> leftAside) : leftAside_(std::move(leftAside)) {
    if (leftAside_.empty())
        return;
    const std::filesystem::path journalFile = SetAsideJournalFile();
    try {
        // The thread gets its own copy of the path but only a reference to the records, hence
        // leftAside_ must stay unchanged while it runs.
        ended_ = std::async(std::launch::async, RemoveAll, journalFile, std::cref(leftAside_));
    } catch (const std::system_error&) {
        // No thread to be had: the removal is done here and now instead.
        std::promise<std::vector<std::string>> done;
        done.set_value(RemoveAll(journalFile, leftAside_));
        ended_ = done.get_future();
    }
}

std::vector<std::string> OldDataRemoval::Wait() {
    return ended_.valid() ? ended_.get() : std::vector<std::string>{};
}

}  // namespace restore
