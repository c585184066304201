/*
 * Runs the Restore command in stages: checks and lock, unpacking into a staging folder, the
 * wizard, an archive of the data about to be replaced, the restore, and the removal of the old
 * data set aside. RestoreActionExecute holds the lock and the staging folder while
 * RestoreFromArchive does the work, so both outlast each of its returns. The archive's name and
 * time are read from the details rows, not from the list.
 */
#include "app/forms/main_form.h"

#include "app/forms/details_view.h"
#include "app/forms/safety_archive_form.h"
#include "app/leftovers.h"
#include "app/prefix_and_folder_lock.h"
#include "app/staging_folder_of_restore.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "catalog/backup_folder_check.h"
#include "platform/path_helpers.h"
#include "platform/user_interaction.h"
#include "platform/wipe_secret.h"
#include "restore/forms/restore_form.h"
#include "restore/forms/restore_unpack_form.h"
#include "restore/forms/restore_wiz.h"
#include "restore/old_data_removal.h"
#include "restore/restore_run.h"
#include "settings/options.h"

#include <QTreeWidget>

namespace app {

namespace {

// These row numbers must follow the order in which ShowDetails passes its values: file name first,
// then the time.
constexpr int detailsFileRow = 0;
constexpr int detailsTimeRow = 1;

void ShowOutcome(const std::string& text, platform::MessageIcon icon) {
    platform::Interaction().ShowMessage(text, "Information", icon, platform::MessageButtons::Ok);
}

// The password leaves memory with the restore.
class RestorePassword {
public:
    RestorePassword() {
        // Without the option the text starts empty, even if the options still hold a password.
        if (settings::Options.RememberPassword)
            text_ = settings::Options.Password;
    }
    ~RestorePassword() { platform::WipeSecret(text_); }
    // A copy would hold the password in a second string, so copying is ruled out.
    RestorePassword(const RestorePassword&) = delete;
    RestorePassword& operator=(const RestorePassword&) = delete;

    // Returned by reference so that a password typed by the user lands in the string the
    // destructor wipes.
    std::string& Text() { return text_; }

private:
    std::string text_;
};

}  // namespace

void TMainForm::RestoreActionExecute() {
    // True means stop, and the user has already been told why.
    if (CheckSelection())
        return;
    if (!catalog::BackupFolderWriteTest()) {
        ShowOutcome(tr("You are not authorized to restore data!").toStdString(), platform::MessageIcon::Warning);
        return;
    }
    const platform::RunLock lock = LockPrefixAndBackupFolder();
    if (!lock.Held()) {
        ShowOutcome(BusyRunMessage(lock), platform::MessageIcon::Warning);
        return;
    }
    if (const auto notice = PutBackInterruptedRestore(lock)) {
        ShowOutcome(notice->Text,
                    notice->RunsRefused ? platform::MessageIcon::Warning : platform::MessageIcon::Information);
        if (notice->RunsRefused)
            return;
    }
    // Declared after the lock and so destroyed before it: the staging folder's object ends while
    // the lock is still held.
    const StagingFolderOfRestore staging;
    RestoreFromArchive(staging.Folder());
    ListView->setFocus();
}

void TMainForm::RestoreFromArchive(const std::string& stagingFolder) {
    const std::string archive =
        platform::JoinPath(catalog::GetBackupFolder(), Details->Value(detailsFileRow).toStdString());
    // Lives until this function ends, so the password is wiped on every return, but only after the
    // last stage.
    RestorePassword password;
    // Only an encrypted archive asks for a password, and cancelling the question ends the restore
    // without a message.
    if (catalog::HasEncryptedExtensionIgnoringCase(archive) &&
        !platform::Interaction().InputPassword(this, password.Text()))
        return;
    std::string reason;
    // mrOk alone goes on to the wizard. An abort returns silently, as the user asked for it.
    switch (restore::UnpackBackup(archive, stagingFolder, password.Text(), reason, this)) {
    case platform::mrOk: break;
    case platform::mrNo:
        ShowOutcome(tr("Nothing to restore").toStdString(), platform::MessageIcon::Information);
        return;
    case platform::mrAbort: return;
    default:
        // The reason tells a wrong password from a damaged archive.
        ShowOutcome(
            (reason.empty() ? tr("Unpacking failed") : tr("Unpacking failed: %1").arg(QString::fromStdString(reason)))
                .toStdString(),
            platform::MessageIcon::Error);
        return;
    }

    // The run reads the items the wizard holds, so the wizard outlives it.
    restore::TRestoreWiz wizard(this);
    wizard.resize(minimumWidth() - 12, minimumHeight() - 12);
    wizard.FBackupDate = Details->Value(detailsTimeRow).toStdString();
    wizard.FStagingFolder = stagingFolder;
    if (wizard.exec() != platform::mrOk)
        return;

    // Nothing is written over before all of it is kept in a verified archive.
    TSafetyArchiveForm safety(wizard.RestoreRoots(), wizard.Mappings(), Details->Value(detailsFileRow).toStdString(),
                              this);
    // mrNo continues just like mrOk; an abort or a failure stops here, before the restore form is
    // even created.
    switch (safety.exec()) {
    case platform::mrOk:
    case platform::mrNo: break;
    case platform::mrAbort:
        ShowOutcome(tr("Restore aborted by user: nothing was changed").toStdString(), platform::MessageIcon::Warning);
        return;
    default: ShowOutcome(SafetyArchiveFailedText(safety.Result()), platform::MessageIcon::Error); return;
    }
    // Empty when no archive was kept, which leaves out both the refresh and the extra text.
    const std::string& kept = safety.Result().ArchivePath;
    // Lists the kept archive now, whatever the restore's outcome. Refreshing also resets the
    // details, so nothing after this may read the archive's name or time from them.
    if (!kept.empty())
        RefreshCatalogue();
    // Added to all four outcomes, since the kept archive matters as much after a failed or aborted
    // restore as after a good one.
    const std::string keptText = kept.empty()
                                     ? ""
                                     : "\n\n" + tr("What was there before the restore is kept in the archive \"%1\".")
                                                    .arg(QString::fromStdString(kept))
                                                    .toStdString();

    restore::TRestoreForm run(wizard.RestoreRoots(), wizard.Mappings(), stagingFolder, this);
    // Stored because the removal has to start between the end of the run and the message about it.
    const int outcome = run.exec();
    // The old data goes while the outcome shows: on some disks freeing its
    // room takes longer than the whole restore did.
    restore::OldDataRemoval removal(run.Result().LeftAside);
    switch (outcome) {
    case platform::mrOk:
        ShowOutcome(tr("Restore completed successfully").toStdString() + keptText, platform::MessageIcon::Information);
        break;
    case platform::mrAbort:
        ShowOutcome(tr("Restore aborted by user").toStdString() + keptText, platform::MessageIcon::Warning);
        break;
    case platform::mrNo:
        ShowOutcome(tr("Nothing to restore").toStdString() + keptText, platform::MessageIcon::Information);
        break;
    default: ShowOutcome(restore::RestoreFailedText(run.Result()) + keptText, platform::MessageIcon::Error); break;
    }
    // Waits for the removal to finish once the outcome message is closed; what comes back are the
    // items still there, and an empty list ends the command quietly.
    const std::vector<std::string> left = removal.Wait();
    if (!left.empty()) {
        std::string text =
            tr("The restored data is in its place, but what was there before could not all be removed:").toStdString();
        for (const std::string& item : left)
            text += "\n" + item;
        ShowOutcome(text, platform::MessageIcon::Warning);
    }
}

}  // namespace app
