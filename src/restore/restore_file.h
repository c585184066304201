#pragma once

#include <string>

#include "restore/restore_context.h"
#include "restore/restore_plan.h"

namespace restore {

// Replaces the file at the Windows path targetFile (the address book) by the
// item's staged file: it is put beside the target under a name that says what
// it is, synced, and renamed over the target, so the old file stays whole
// until the saved one takes its place whole. The folder is made when missing.
// Nothing happens for an empty targetFile, nor when the archive lacks the
// staged file.
void RestoreFile(RestoreContext& context, const std::string& targetFile, const TMyItem& item,
                 const std::string& componentName);

}  // namespace restore
