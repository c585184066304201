/*
 * Ties the staging folder to an object's lifetime: the constructor prepares it, the destructor
 * removes it.
 */
#include "app/staging_folder_of_restore.h"

#include "backup/staging_engine_folders.h"

namespace app {

StagingFolderOfRestore::StagingFolderOfRestore() : folder_(backup::PrepareStagingFolder() + "\\") {}

StagingFolderOfRestore::~StagingFolderOfRestore() {
    backup::RemoveStagingFolder();
}

}  // namespace app
