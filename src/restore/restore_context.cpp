/*
 * Keeps the state that one restore run carries from routine to routine. The run's time is taken
 * once, at construction, so the names made for things set aside agree throughout the run.
 */
#include "restore/restore_context.h"

#include "catalog/archive_names.h"
#include "catalog/backup_index.h"
#include "platform/windows_paths.h"

namespace restore {

RestoreContext::RestoreContext(const std::string& stagingFolder, catalog::ProgressCallback progress, OldData oldData)
    : stagingFolder_(stagingFolder),
      stagingHost_(platform::ToHostPath(stagingFolder)),
      journal_(SetAsideJournalFile()),
      runTime_(catalog::SetFileExtension(catalog::MakeBackupFileName(), "")),
      progress_(std::move(progress)),
      oldData_(oldData) {}

std::string RestoreContext::UnfinishedName(const std::string& name) const {
    return name + " (restored " + runTime_ + ", unfinished)";
}

std::string RestoreContext::BeforeName(const std::string& name) const {
    return name + " (before restore " + runTime_ + ")";
}

std::optional<std::filesystem::path> RestoreContext::StagedFile(const std::string& stagedName) const {
    // Names starting with "#." are turned away too: they mark folder entries, which have no staged
    // file.
    if (stagingHost_.empty() || !catalog::IsFlatStagedName(stagedName) || stagedName.starts_with("#."))
        return std::nullopt;
    return stagingHost_ / stagedName;
}

// A stop is final: stopped_ is never cleared, so later calls return false even if the callback
// would then agree to go on.
bool RestoreContext::Report(int percent) {
    if (!catalog::ReportProgress(progress_, statusLine_, percent))
        stopped_ = true;
    return !stopped_;
}

void RestoreContext::Fail(const std::string& item, const std::string& reason) {
    failures_.push_back(item + " (" + reason + ")");
}

}  // namespace restore
