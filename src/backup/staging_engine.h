#pragma once

// The work of a backup below the user interface, in one include: the copy
// routines per component, the staging folder, the backup folder and the
// names of archives.
#include "backup/staging_engine_file_copies.h"
#include "backup/staging_engine_folder_copies.h"
#include "backup/staging_engine_folders.h"
#include "backup/staging_engine_registry_copies.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "catalog/progress.h"
