#pragma once

#include <string>

#include "restore/restore_context.h"
#include "restore/restore_plan.h"

namespace restore {

// Replaces the folder at the Windows path targetFolder by the node's items
// (message store, My Documents, Favorites), in index order; in a component
// of the folder form each item gets the attributes its line saved.
//
// The saved tree is built beside the target under a name that says what it
// is, and swapped in by rename once complete; the old folder is set aside
// under a name of its own and removed only then. A failed item, a cancel
// between items or a failed swap leaves the old folder whole, the failures
// reported through the context. A folder the program keeps its own things in
// (the backup folder, the staging folder, the prefix) is moved over from the
// old tree into the new one instead of being removed with it. An item whose
// line names nothing a restore may write (a path leading out of the folder,
// a staged name that is no file of the staging folder) is reported and left
// out, and the rest of the folder is restored all the same. Symbolic links
// come back as links to where they led; files get the permissions a new file
// gets, without write permission when their saved attributes say read-only. Nothing
// happens for an empty targetFolder: this system names no such folder.
//
// componentName names the component in failures ("My Documents").
void RestoreFolder(RestoreContext& context, const std::string& targetFolder, const RestoreNode& node,
                   const std::string& componentName);

}  // namespace restore
