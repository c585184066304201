#include "restore/restore_file.h"

#include <unistd.h>

#include "restore/restore_host_files.h"
#include "restore/restore_target.h"

namespace restore {

void RestoreFile(RestoreContext& context, const std::string& targetFile, const TMyItem& item,
                 const std::string& componentName) {
    if (targetFile.empty())
        return;
    const auto staged = context.StagedFile(item.StagedName);
    if (!staged) {
        context.Fail(componentName, "its staged name \"" + item.StagedName + "\" is no file of the staging folder");
        return;
    }
    std::string reason;
    const auto target = ResolveHostTarget(targetFile, false, reason);
    if (!target) {
        context.Fail(componentName, reason);
        return;
    }

    const std::filesystem::path incoming =
        FreePathIn(target->Real.parent_path(), context.UnfinishedName(target->Real.filename().string()));
    SetAsideJournal& journal = context.Journal();
    journal.Record(SetAsideKind::Unfinished, incoming);
    switch (PlaceStagedFile(*staged, incoming, reason)) {
    case PlaceResult::Missing: journal.Forget(incoming); return;
    case PlaceResult::Failed:
        journal.Forget(incoming);
        context.Fail(componentName, reason);
        return;
    case PlaceResult::Placed: break;
    }
    if (!SyncFile(incoming) || ::rename(incoming.c_str(), target->Real.c_str()) != 0) {
        context.Fail(componentName,
                     "\"" + targetFile + "\" could not be replaced, and was kept as it was: " + LastErrorText());
        if (::unlink(incoming.c_str()) == 0)
            journal.Forget(incoming);
        return;
    }
    SyncFolder(target->Real.parent_path());
    journal.Forget(incoming);
}

}  // namespace restore
