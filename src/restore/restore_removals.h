#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "restore/restore_plan.h"

namespace restore {

// A restore replaces a whole folder (a message store, My Documents,
// Favorites): whatever lies in it now and the archive does not hold is gone
// afterwards. This is what the user is shown before a restore begins.

// What the restore of one folder component removes.
struct FolderRemovals {
    std::string Component;     // "My Documents", "Messages of Main Identity"
    std::string TargetFolder;  // the Windows path replaced
    // Entries that go and that a backup of the folder holds: files (a link to
    // a file counts as the file it leads to) with their sizes, and folders.
    std::uint64_t Files = 0;
    std::uint64_t Folders = 0;
    std::uint64_t Bytes = 0;
    // How many entries go as a whole (a folder with all it holds counts
    // once), and the first few of them as paths relative to the folder, in
    // name order, a folder with a trailing backslash.
    std::uint64_t Entries = 0;
    std::vector<std::string> Names;
    // Entries that go and that no backup can hold: links to folders, pipes
    // and devices, and in a message store anything that is not a file lying
    // directly in it. Named the same way, the first few.
    std::uint64_t NotKept = 0;
    std::vector<std::string> NotKeptNames;

    bool Empty() const { return Files == 0 && Folders == 0 && NotKept == 0; }
};

// How many names each list holds at most.
constexpr std::size_t kRemovalNamesShown = 5;

// Compares the items an archive holds for a folder with the host folder that
// they would replace. messageStore: the folder holds only its own files, so
// a backup keeps no sub-folder of it. Entries the restore keeps (the folders
// the program keeps its own things in, given in keptFolders as real host
// paths) and what lies on another file system (a restore cannot remove it)
// are passed over. A folder that is not there removes nothing.
FolderRemovals FindFolderRemovals(const std::filesystem::path& hostFolder, const std::vector<const TMyItem*>& items,
                                  bool messageStore, const std::vector<std::filesystem::path>& keptFolders);

// The removals of every folder component the tree would restore into the
// current prefix, in tree order; components that remove nothing are left out.
// The rule of what is restored is the restore run's: checked all the way up,
// identities through their first checked mapping line. The restore keeps the
// backup folder, the staging folder (a Windows path) and the prefix.
std::vector<FolderRemovals> FindRestoreRemovals(const std::vector<RestoreNode>& roots,
                                                const std::vector<MappingLine>& mappings,
                                                const std::string& stagingFolder);

// The words for the user: per component the count and size of what goes and
// its first names, what no backup can hold listed apart; empty when nothing
// goes. keptIn names where what goes is kept ("the safety archive made before
// the restore"); empty when it is kept nowhere.
std::string RemovalsText(const std::vector<FolderRemovals>& removals, const std::string& keptIn);

}  // namespace restore
