/*
 * Goes through the swaps left in the journal at start, brings each to an end and words the outcome
 * for the user. ReplaySetAsideJournal loads the journal and gives each record to Replay, which
 * first checks its paths and then calls FinishSwap or UndoSwap. Their results are gathered in a
 * SetAsideReplay, which ReplayText turns into one message. A swap that stays Stuck makes Whole
 * false, and the message then says that backups and restores are refused.
 */
#include "restore/set_aside_replay.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>

#include "restore/set_aside_journal.h"

namespace restore {

namespace {

namespace fs = std::filesystem;

// A copy a restore sets beside its target is named after it: "<name> (...)".
bool IsBeside(const fs::path& path, const fs::path& target) {
    // Compares only the text of the paths. For a target /p/Docs, "/p/Docs (x)" passes, while
    // /p/Docs2 and "/q/Docs (x)" do not.
    return path.parent_path() == target.parent_path() &&
           path.filename().string().starts_with(target.filename().string() + " (");
}

// A carry is joined to both Aside and Target, so it must not lead out of them: "a/b" passes,
// "../a" and "/a" do not. A trailing slash gives an empty last part and is refused as well.
bool IsInsideRelative(const fs::path& path) {
    if (path.empty() || path.is_absolute())
        return false;
    return std::none_of(path.begin(), path.end(),
                        [](const fs::path& part) { return part == ".." || part == "." || part.empty(); });
}

// The journal lies in the prefix and could be edited: a record is acted on
// only when every path it names is one a restore could have made.
bool IsPlausible(const SwapRecord& record) {
    // A target that ends in a slash has no file name, and without one the test for names beside it
    // would mean nothing.
    if (record.Target.filename().empty() || !IsBeside(record.Built, record.Target))
        return false;
    // A complete folder swap may need to rename the old data to Aside, so there it is required. In
    // other records it may be empty, but if given it must pass the same test.
    if (record.Form == SwapForm::Folder && record.Complete && !IsBeside(record.Aside, record.Target))
        return false;
    if (!record.Aside.empty() && !IsBeside(record.Aside, record.Target))
        return false;
    return std::all_of(record.Carries.begin(), record.Carries.end(), IsInsideRelative);
}

ReplayedSwap Replay(SetAsideJournal& journal, const SwapRecord& record) {
    ReplayedSwap replayed{record.Component, record.Target, SwapState::Stuck, {}};
    if (!IsPlausible(record)) {
        replayed.Detail = "the list \"" + journal.File().string() +
                          "\" names places that are not beside it, so nothing was done; look at what lies beside it, "
                          "then remove that list";
        return replayed;
    }
    // Complete decides the direction: a whole saved copy is carried forward into place, an
    // unfinished one is removed and the target left as it is.
    const SwapEnd end = record.Complete ? FinishSwap(journal, record) : UndoSwap(journal, record);
    replayed.State = end.State;
    replayed.Detail = end.Detail;
    return replayed;
}

std::string StateText(const ReplayedSwap& swap) {
    switch (swap.State) {
    case SwapState::Restored: return "the restored copy was complete and is now in its place.";
    case SwapState::KeptOld: return "it is as it was before the restore.";
    case SwapState::Missing:
        return "it is missing, and nothing of it is left to put back. Restore it from a backup archive.";
    case SwapState::Stuck: break;
    }
    return "it could not be put back: " + swap.Detail + ".";
}

}  // namespace

bool SetAsideReplay::Whole() const {
    // Missing counts as whole here, since its record is dropped and a later replay could do
    // nothing more for it. An empty list is whole too.
    return std::none_of(Swaps.begin(), Swaps.end(),
                        [](const ReplayedSwap& swap) { return swap.State == SwapState::Stuck; });
}

SetAsideReplay ReplaySetAsideJournal() {
    SetAsideReplay replay;
    try {
        SetAsideJournal journal(SetAsideJournalFile());
        // These entries have no Component, which is how ReplayText knows to speak of the list
        // itself and not of a user's folder.
        for (const std::string& line : journal.UnreadableLines())
            replay.Swaps.push_back({{},
                                    journal.File(),
                                    SwapState::Stuck,
                                    "its line \"" + line +
                                        "\" names no replacement this program knows; look at what lies beside the "
                                        "data it names, then remove the list"});
        // A copy is needed: finishing or undoing a swap calls Record and Forget, which replace the
        // journal's own vector while this loop runs.
        const std::vector<SwapRecord> records = journal.Records();
        for (const SwapRecord& record : records)
            replay.Swaps.push_back(Replay(journal, record));
    } catch (const std::exception& error) {
        // Outcomes gathered before the exception stay in the list, and this entry is added after
        // them.
        replay.Swaps.push_back({{}, SetAsideJournalFile(), SwapState::Stuck, error.what()});
    }
    return replay;
}

std::optional<std::string> ReplayText(const SetAsideReplay& replay) {
    if (replay.Swaps.empty())
        return std::nullopt;
    std::string text =
        (replay.Whole() ? QCoreApplication::translate("SetAsideReplay",
                                                      "A restore was interrupted before it finished. What it was "
                                                      "replacing was put back whole:")
                        : QCoreApplication::translate("SetAsideReplay",
                                                      "A restore was interrupted before it finished, and not "
                                                      "everything it was replacing could be put back. Backups and "
                                                      "restores are refused until it is put right:"))
            .toStdString();
    for (const ReplayedSwap& swap : replay.Swaps) {
        text += "\n\n";
        if (swap.Component.empty()) {
            text += "The list of what the restore set aside, \"" + swap.Target.string() + "\": " + swap.Detail + ".";
            continue;
        }
        text += swap.Component + " in \"" + swap.Target.string() + "\": " + StateText(swap);
        // For a stuck swap StateText has already included the detail, so adding it here would say
        // it twice.
        if (swap.State != SwapState::Stuck && !swap.Detail.empty())
            text += "\n" + swap.Detail + ".";
    }
    return text;
}

}  // namespace restore
