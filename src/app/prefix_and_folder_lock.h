#pragma once

#include "platform/run_lock.h"

#include <string>

namespace app {

// The lock a backup or a restore holds for its whole run: the current
// prefix (its staging and temporary folders) and the backup folder.
platform::RunLock LockPrefixAndBackupFolder();

// True when another run holds the current prefix or the backup folder.
bool PrefixOrBackupFolderBusy();

// What to tell when a run is refused because lock was not held: which
// folder is in use, and to try again later.
std::string BusyRunMessage(const platform::RunLock& lock);

}  // namespace app
