/*
 * Brings a swap to its end by looking at which of Target, Built and Aside exist, so the same code
 * serves a fresh swap and one cut off midway. FinishSwap branches by form; the folder way leads
 * through RemoveOld and MoveCarries to RemoveOldData, and a rename that fails leads back through
 * TakeBack to UndoSwap. The journal record is forgotten only after the renames or removals it
 * covers were carried out or attempted. Changing that order would leave a cut swap with nothing to
 * tell the next replay about it.
 */
#include "restore/swap_completion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "restore/restore_host_files.h"

namespace restore {

namespace {

namespace fs = std::filesystem;

bool Exists(const fs::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

bool Rename(const fs::path& from, const fs::path& to, std::string& reason) {
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    reason = "\"" + from.string() + "\" cannot be renamed to \"" + to.string() + "\": " + LastErrorText();
    return false;
}

SwapEnd Stuck(std::string reason) {
    return {SwapState::Stuck, std::move(reason)};
}

// The separator is added only between two texts, so an empty side leaves the other unchanged.
std::string Join(const std::string& first, const std::string& second) {
    return first.empty() ? second : second.empty() ? first : first + "; " + second;
}

// The old data is in its place again (or there was none): the saved copy goes.
SwapEnd TakeBack(SetAsideJournal& journal, SwapRecord record, const std::string& reason) {
    SwapEnd end = UndoSwap(journal, std::move(record));
    if (end.State == SwapState::KeptOld)
        end.Detail = Join(reason, end.Detail);
    return end;
}

// Moves the program's own folders from the old tree into the restored one;
// what cannot go stays in the old tree, which is then kept.
bool MoveCarries(const SwapRecord& record, std::string& left) {
    bool movedAll = true;
    for (const fs::path& carry : record.Carries) {
        const fs::path from = record.Aside / carry;
        const fs::path to = record.Target / carry;
        // A carry missing from the old tree was moved by an earlier run or never existed. Skipping
        // it lets the whole step be repeated after a cut.
        if (!Exists(from))
            continue;
        std::error_code error;
        fs::create_directories(to.parent_path(), error);
        // The check on the destination matters because rename would replace an existing file or
        // empty folder there without an error.
        if (!error && !Exists(to) && ::rename(from.c_str(), to.c_str()) == 0)
            continue;
        movedAll = false;
        left = Join(left, "the folder \"" + to.string() +
                              "\" could not be moved into the restored folder; it stays in \"" + from.string() + "\"");
    }
    return movedAll;
}

// The saved copy is in place: the old tree goes, once what the program keeps
// in it is out, or with OldData::Keep waits aside for RemoveOldData.
SwapEnd RemoveOld(SetAsideJournal& journal, const SwapRecord& record, OldData old) {
    if (!record.Aside.empty() && Exists(record.Aside)) {
        SwapEnd end{SwapState::Restored, {}};
        // With a carry left behind, the old tree must not be removed, since it holds the only
        // copy. The record is dropped all the same, so no later replay touches that tree, and
        // Detail tells the user where it is.
        if (!MoveCarries(record, end.Detail)) {
            journal.Forget(record.Built);
            return end;
        }
        // Comes before the old tree is removed, so that the moves are on the disk before their
        // source folder goes.
        if (!record.Carries.empty())
            SyncFileSystem(record.Target);
        if (old == OldData::Keep) {
            end.OldDataAside = true;
            return end;
        }
    }
    return RemoveOldData(journal, record);
}

SwapEnd FinishFileSwap(SetAsideJournal& journal, const SwapRecord& record) {
    std::string reason;
    // If Built is gone, the rename has already happened or the copy was lost; whether Target
    // exists then decides between Restored and Missing.
    if (Exists(record.Built)) {
        if (!Rename(record.Built, record.Target, reason))
            return TakeBack(journal, record, reason);
        SyncFolder(record.Target.parent_path());
    }
    journal.Forget(record.Built);
    return {Exists(record.Target) ? SwapState::Restored : SwapState::Missing, {}};
}

SwapEnd FinishFolderSwap(SetAsideJournal& journal, const SwapRecord& record, OldData old) {
    const fs::path& target = record.Target;
    bool targetThere = Exists(target);
    bool asideThere = Exists(record.Aside);
    std::string reason;
    // Without Built there is nothing left to swap in. A target that exists is taken for the
    // restored copy and only the old data remains to be dealt with; with no target, Aside is the
    // last source.
    if (!Exists(record.Built)) {
        if (targetThere)
            return RemoveOld(journal, record, old);
        if (!asideThere) {
            journal.Forget(record.Built);
            return {SwapState::Missing, {}};
        }
        // The saved copy went without taking the place: the old data goes back.
        if (!Rename(record.Aside, target, reason))
            return Stuck(reason);
        SyncFolder(target.parent_path());
        journal.Forget(record.Built);
        return {SwapState::KeptOld, "the restored copy was gone"};
    }

    if (targetThere && asideThere) {
        // rmdir succeeds only on an empty folder, so it tests and clears the place in one step.
        // Anything with contents stays, and the swap is stuck with its record kept.
        if (::rmdir(target.c_str()) != 0)
            return Stuck("\"" + target.string() + "\" holds something new, the data as it was is in \"" +
                         record.Aside.string() + "\" and the restored copy in \"" + record.Built.string() +
                         "\"; once what is new has been moved elsewhere, the restored copy takes its place");
        targetThere = false;
    }
    if (targetThere) {
        // When this fails the old data has not moved, so taking back only has to remove the saved
        // copy.
        if (!Rename(target, record.Aside, reason))
            return TakeBack(journal, record, reason);
        asideThere = true;
    }
    if (!Rename(record.Built, target, reason)) {
        std::string back;
        // The old data must be back in place before TakeBack removes the saved copy. If this
        // rename fails too, both copies stay and the record remains complete, so the next replay
        // finds Built and Aside without a target and tries the swap again.
        if (asideThere && !Rename(record.Aside, target, back))
            return Stuck(reason + "; " + back + "; the data as it was is in \"" + record.Aside.string() +
                         "\" and the restored copy in \"" + record.Built.string() + "\"");
        return TakeBack(journal, record, reason);
    }
    SyncFolder(target.parent_path());
    return RemoveOld(journal, record, old);
}

}  // namespace

SwapEnd FinishSwap(SetAsideJournal& journal, SwapRecord record, OldData old) {
    return record.Form == SwapForm::File ? FinishFileSwap(journal, record) : FinishFolderSwap(journal, record, old);
}

SwapEnd RemoveOldData(SetAsideJournal& journal, const SwapRecord& record) {
    SwapEnd end{SwapState::Restored, {}};
    if (!record.Aside.empty() && Exists(record.Aside) && !RemoveHostTree(record.Aside))
        end.Detail =
            "the data as it was before the restore could not be removed completely; what is left of it "
            "is in \"" +
            record.Aside.string() + "\"";
    // Dropped even when the removal was incomplete: the restored copy is in place, and Detail
    // names what is left.
    journal.Forget(record.Built);
    return end;
}

SwapEnd UndoSwap(SetAsideJournal& journal, SwapRecord record) {
    // Saving the change comes before any removal. If it fails, nothing is deleted, because the
    // record on the disk still calls the copy whole.
    if (record.Complete) {
        record.Complete = false;
        try {
            journal.Record(record);
        } catch (const std::runtime_error& error) {
            return Stuck(std::string(error.what()) + "; the restored copy stays in \"" + record.Built.string() + "\"");
        }
    }
    SwapEnd end{SwapState::KeptOld, {}};
    if (Exists(record.Built) && !RemoveHostTree(record.Built))
        end.Detail = "what the restore had begun to build could not be removed completely; it is in \"" +
                     record.Built.string() + "\"";
    // Forgotten after the removal, so a run cut in between still finds the unfinished record and
    // removes the rest.
    journal.Forget(record.Built);
    return end;
}

}  // namespace restore
