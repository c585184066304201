#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace restore {

// A restore replaces the user's data by building the saved copy beside it and
// swapping the two by rename. While that happens something lies beside the
// data under a name of its own: the saved copy not yet in place, or the data
// as it was before. Each such path is recorded here before it is made and
// forgotten once it is gone or has taken its place, so a run killed at any
// moment leaves a list of everything it set aside, which the next start of
// the program shows the user.
enum class SetAsideKind {
    Unfinished,  // the saved copy, built beside its target, not swapped in yet
    Before,      // the target as it was before the restore, about to be removed
};

struct SetAsideEntry {
    SetAsideKind Kind;
    std::filesystem::path Path;
};

// The list of one prefix lives in a file of its own in the prefix folder. It
// is written whole each time, through a synced temporary file and a rename,
// so it is never half written; an empty list removes the file.
class SetAsideJournal {
public:
    explicit SetAsideJournal(std::filesystem::path file);

    // Throws std::runtime_error naming the file when the list cannot be
    // saved; nothing may then be set aside. A path holding a line break
    // cannot be listed and is refused the same way.
    void Record(SetAsideKind kind, const std::filesystem::path& path);
    void Forget(const std::filesystem::path& path);

    const std::vector<SetAsideEntry>& Entries() const { return entries_; }

private:
    void Save() const;

    std::filesystem::path file_;
    std::vector<SetAsideEntry> entries_;
};

// The journal of the current prefix.
std::filesystem::path SetAsideJournalFile();

// What an interrupted restore left, for the next start: the entries of the
// journal whose paths still exist. The journal is removed, so the user is
// told once; the paths themselves are left alone.
std::vector<SetAsideEntry> TakeInterruptedRestoreLeftovers();

}  // namespace restore
