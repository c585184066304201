#pragma once

#include <filesystem>
#include <string>

namespace restore {

// Host file operations of the restore, beyond what the Windows file calls
// offer: moving a staged file into place, removing a set-aside tree, and
// making a swap last a power cut.

enum class PlaceResult { Placed, Missing, Failed };

// Puts a staged file at destination (whose folder exists), replacing what is
// there: renamed when both lie on one file system, which empties the staging
// folder as it goes (it is removed after the restore anyway), else copied.
// Contents and modification time travel; the placed file gets the
// permissions a new file of this user gets (0666 without the umask), since
// the staging folder's copies are private. Missing when there is no staged
// file of that name (an archive may lack an item its index lists). A file
// too large for one cabinet entry comes as its pieces (archive/cab_pieces.h)
// and is joined there. Failed,
// with the reason, when it is no regular file or cannot be put there.
PlaceResult PlaceStagedFile(const std::filesystem::path& staged, const std::filesystem::path& destination,
                            std::string& reason);

// Makes destination (whose folder exists) a symbolic link to the target the
// staged file holds, replacing a file or link there. The link itself is
// made; nothing is ever written through it, wherever it leads. Missing as
// above; Failed, with the reason, when the staged file holds no link target
// (empty, longer than a host path may be, or holding a NUL byte).
PlaceResult PlaceStagedLink(const std::filesystem::path& staged, const std::filesystem::path& destination,
                            std::string& reason);

// Removes a tree without following links and without crossing into another
// file system (a folder mounted inside stays, and so does the folder above
// it). True when nothing of it is left.
bool RemoveHostTree(const std::filesystem::path& root);

// Make what was written last a power cut: everything on the file system
// holding path; one file's contents; the renames and removals in a folder.
bool SyncFileSystem(const std::filesystem::path& path);
bool SyncFile(const std::filesystem::path& file);
bool SyncFolder(const std::filesystem::path& folder);

// The text of errno, for a failure's reason.
std::string LastErrorText();

}  // namespace restore
