#pragma once

#include "platform/run_lock.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

// Removes what earlier runs of the program left when they were killed or the
// machine stopped: the staging folder of the current prefix, the private
// temporary folders (CAB and six letters: packing files, decrypted copies)
// in the prefix's temporary folder that no running copy holds, and the
// unfinished archives in the backup folder ("<archive name>.tmp" and the
// "<archive name>.<random>.tmp" of an encryption, and the same of each part
// of a cabinet set), and the parts of a set whose first part is not there. Only while held, the lock
// of the prefix and the backup folder, is held: a run holding it may own all
// of these. The host paths removed.
std::vector<std::filesystem::path> RemoveLeftovers(const platform::RunLock& held);

// One sentence for the user naming what was removed.
std::string LeftoversRemovedMessage(const std::vector<std::filesystem::path>& removed);

struct InterruptedRestoreNotice {
    std::string Text;          // which components were put back, or not, and where
    bool RunsRefused = false;  // one is still half replaced: no backup or restore may run
};

// Puts back whole each component that a restore killed in the middle of
// replacing it left half done (restore::ReplaySetAsideJournal), only while
// held, the lock of the prefix and the backup folder, is held: a restore
// holding it is still at work. Nothing when no restore was cut.
std::optional<InterruptedRestoreNotice> PutBackInterruptedRestore(const platform::RunLock& held);

}  // namespace app
