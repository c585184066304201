#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace archive {

// A private folder for the temporary files of one run, made with mkdtemp
// inside the system's temporary-files folder: the prefix's %TEMP%, or the
// host's ($TMPDIR, else /tmp) when the prefix gives none that can hold it; always new, 0700 and the user's own, never a
// folder or link someone else left in a shared place. Its files are made 0600 with O_EXCL and their descriptors kept
// open for the library to take over, so nothing in it is ever reopened by name. Removed, with whatever is still in it,
// when destroyed. The folder stays locked (flock) while this lives, so that a
// later start can tell the folder of a killed run from one still in use.
class TCabTempFolder {
public:
    // Throws EFileStreamError when no private folder can be made.
    TCabTempFolder();
    ~TCabTempFolder();
    TCabTempFolder(const TCabTempFolder&) = delete;
    TCabTempFolder& operator=(const TCabTempFolder&) = delete;

    // The folder as the components keep paths: the temporary-files folder
    // (a Windows path from the prefix, a host path otherwise), its kind of
    // separator, then the folder's own name "CAB" and six random letters.
    const std::string& Path() const { return path_; }
    // What the names of its files begin with: Path, a separator, "CAB".
    std::string FilePrefix() const;

    // A new, empty file "CAB<n>.tmp" in the folder; its name. Throws
    // EFileStreamError when it cannot be made.
    std::string MakeFile();
    // The descriptor of a file made here, once: nothing for a name not made
    // here. Throws EFileStreamError when the descriptor was already taken
    // (the file would have to be reopened by name).
    std::optional<int> TakeDescriptor(const std::string& name);
    // Deletes a file made here; false for any other name.
    bool Remove(const std::string& name);

private:
    std::string LeafOf(const std::string& name) const;

    std::string path_;
    char separator_ = '\\';
    std::string hostPath_;
    int folder_ = -1;
    unsigned made_ = 0;
    std::map<std::string, int> files_;  // leaf name -> descriptor not yet taken, or -1
};

// True for a folder such a temporary folder left behind: named "CAB" and
// six letters, a real folder of this account, and locked by no running copy.
bool IsAbandonedCabTempFolder(const std::filesystem::path& folder);

}  // namespace archive
