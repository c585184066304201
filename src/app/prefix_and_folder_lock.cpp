/*
 * Builds one lock over the root of the current prefix and the backup folder, and words the refusal
 * for a lock that is not held. The folders are looked up anew at each call, so a changed prefix or
 * backup folder counts from the next lock on.
 */
#include "app/prefix_and_folder_lock.h"

#include <QCoreApplication>

#include "catalog/backup_folder.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"

#include <vector>

namespace app {

namespace {

std::vector<std::filesystem::path> RunFolders() {
    std::vector<std::filesystem::path> folders{platform::CurrentPrefix().Root()};
    const std::filesystem::path backupFolder = platform::ToHostPath(catalog::GetBackupFolder());
    // A backup folder without a host path leaves the prefix as the one folder to lock.
    if (!backupFolder.empty())
        folders.push_back(backupFolder);
    return folders;
}

}  // namespace

platform::RunLock LockPrefixAndBackupFolder() {
    return platform::RunLock(RunFolders());
}

bool PrefixOrBackupFolderBusy() {
    // The lock is a temporary that ends with this statement, so the answer can be outdated at
    // once; a run still has to take its own lock.
    return !LockPrefixAndBackupFolder().Held();
}

std::string BusyRunMessage(const platform::RunLock& lock) {
    return QCoreApplication::translate("RunLock",
                                       "Another backup or restore is running on \"%1\" (from the command line, a "
                                       "timer or another window). Try again when it has ended.")
        .arg(QString::fromStdString(lock.BusyFolder().string()))
        .toStdString();
}

}  // namespace app
