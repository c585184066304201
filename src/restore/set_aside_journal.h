#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace restore {

// A restore replaces a component's data by building the saved copy beside it
// and swapping the two by rename. Each swap is recorded as one unit before
// anything of it is made, and recorded again, before the first rename, once
// the saved copy is whole on the disk. Whatever moment a run is killed at,
// the record and what exists of its paths tell which state the swap was cut
// in, so the next start can put the component back whole
// (ReplaySetAsideJournal).
enum class SwapForm {
    Folder,  // the old folder is renamed aside, the built one in, the old one removed
    File,    // the built file is renamed over the old one
};

struct SwapRecord {
    SwapForm Form = SwapForm::Folder;
    std::string Component;         // as the user knows it: "My Documents"
    std::filesystem::path Target;  // the real place of the user's data
    std::filesystem::path Built;   // the saved copy, built beside Target
    std::filesystem::path Aside;   // where a folder's old data goes meanwhile; empty for a file
    bool Complete = false;         // Built is whole and on the disk
    // Below Target: the program's own folders (the backup folder, say), which
    // go over from the old tree into the restored one before the old is removed.
    std::vector<std::filesystem::path> Carries;
};

// The records of one prefix live in a file of their own in the prefix folder.
// It is written whole each time, through a synced temporary file and a
// rename, so it is never half written; an empty list removes the file.
class SetAsideJournal {
public:
    // Throws std::runtime_error naming the file when it exists but cannot be
    // read: writing over it would lose what it holds.
    explicit SetAsideJournal(std::filesystem::path file);

    // Adds the record, or replaces the one with the same Built. Throws
    // std::runtime_error naming the file when the list cannot be saved, and
    // the list stays as it was: nothing of the swap may then go further. A
    // path holding a tab or a line break cannot be listed and is refused the
    // same way.
    void Record(const SwapRecord& record);
    // Drops the record of built; a failure to save is left for the next
    // replay, which finds the swap done.
    void Forget(const std::filesystem::path& built);

    const std::vector<SwapRecord>& Records() const { return records_; }
    // Lines that name no swap (written by something else, or damaged): kept
    // as they are, for the replay to report.
    const std::vector<std::string>& UnreadableLines() const { return unreadable_; }
    const std::filesystem::path& File() const { return file_; }

private:
    void Save(const std::vector<SwapRecord>& records) const;

    std::filesystem::path file_;
    std::vector<SwapRecord> records_;
    std::vector<std::string> unreadable_;
};

// The journal of the current prefix.
std::filesystem::path SetAsideJournalFile();

}  // namespace restore
