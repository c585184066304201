/*
 * Runs the Backup command: it checks that a backup may start, takes the run lock, deals with a
 * restore that was interrupted, lets the wizard collect the choices and hands them to the run
 * form. The lock is a local of the command, so it is kept from before the leftovers are handled
 * until the outcome has been shown. The run's dialog result selects the closing message, and only
 * a completed run rereads the catalogue.
 */
#include "app/forms/main_form.h"

#include "app/leftovers.h"
#include "app/prefix_and_folder_lock.h"
#include "backup/backup_run.h"
#include "backup/forms/backup_form.h"
#include "backup/forms/backup_wiz.h"
#include "catalog/backup_folder_check.h"
#include "platform/user_interaction.h"
#include "settings/missing_password.h"
#include "settings/options.h"

#include <QCoreApplication>
#include <QTreeWidget>

namespace app {

namespace {

void ShowOutcome(const std::string& text, platform::MessageIcon icon) {
    platform::Interaction().ShowMessage(text, "Information", icon, platform::MessageButtons::Ok);
}

// The first items in the message itself, every item under its details button.
void ShowProblems(const std::vector<catalog::ItemProblem>& problems) {
    // With 7 problems the text names the first five and then says that 2 more are listed, while
    // the details hold all seven.
    constexpr std::size_t kShownInText = 5;
    std::string text = backup::CompletedWithProblemsText(problems.size()) + "\n";
    std::string list;
    for (std::size_t index = 0; index < problems.size(); ++index) {
        const std::string line = backup::ProblemLine(problems[index]);
        list += line + "\n";
        if (index < kShownInText)
            text += "\n" + line;
    }
    if (problems.size() > kShownInText) {
        // translate() takes the number for %n as an int, and picks the plural form by it.
        const int more = static_cast<int>(problems.size() - kShownInText);
        text += "\n" +
                QCoreApplication::translate("BackupCommand", "... and %n more, listed under the details.", nullptr, more)
                    .toStdString();
    }
    platform::Interaction().ShowMessageWithDetails(text, list, "Information", platform::MessageIcon::Warning);
}

}  // namespace

void TMainForm::BackupActionExecute() {
    // A value here is the message to show, and it ends the command before the folder is tested or
    // the lock is taken.
    if (const auto missing = settings::MissingPasswordMessage(settings::Options)) {
        platform::Interaction().ShowMessage(*missing, "Information", platform::MessageIcon::Warning,
                                            platform::MessageButtons::Ok);
        return;
    }
    if (!catalog::BackupFolderWriteTest()) {
        ShowOutcome(tr("You are not authorized to make backups!").toStdString(), platform::MessageIcon::Warning);
        return;
    }
    const platform::RunLock lock = LockPrefixAndBackupFolder();
    if (!lock.Held()) {
        platform::Interaction().ShowMessage(BusyRunMessage(lock), "Information", platform::MessageIcon::Warning,
                                            platform::MessageButtons::Ok);
        return;
    }
    // Needs the lock, so it follows the Held() check. A notice alone does not stop the backup;
    // only RunsRefused does.
    if (const auto notice = PutBackInterruptedRestore(lock)) {
        ShowOutcome(notice->Text,
                    notice->RunsRefused ? platform::MessageIcon::Warning : platform::MessageIcon::Information);
        if (notice->RunsRefused)
            return;
    }
    // The run reads the wizard's tree, so the wizard outlives it.
    backup::TBackupWiz wizard(this);
    // Twelve pixels less than the main window's minimum each way, so the wizard is smaller than
    // its parent even when that is at its smallest.
    wizard.resize(minimumWidth() - 12, minimumHeight() - 12);
    if (wizard.exec() == platform::mrOk) {
        backup::TBackupForm run(this);
        run.Tree = wizard.Tree;
        run.ArchiveName = wizard.ArchiveName;
        switch (run.exec()) {
        case platform::mrOk:
            // Done before the message, so the new archive is already listed while the outcome
            // shows.
            RefreshCatalogue();
            // A run can end with mrOk and still have items it had problems with; those get the
            // longer report.
            if (run.Problems.empty())
                ShowOutcome(tr("Backup completed successfully").toStdString(), platform::MessageIcon::Information);
            else
                ShowProblems(run.Problems);
            break;
        case platform::mrAbort:
            ShowOutcome(tr("Backup aborted by user").toStdString(), platform::MessageIcon::Warning);
            break;
        case platform::mrNo:
            ShowOutcome(tr("Nothing to backup").toStdString(), platform::MessageIcon::Information);
            break;
        // Every other dialog result counts as a failure and shows the run's error text.
        default:
            ShowOutcome(tr("Backup failed: %1").arg(QString::fromStdString(run.Error)).toStdString(),
                        platform::MessageIcon::Error);
            break;
        }
    }
    // A cancelled wizard arrives here too, without a message.
    ListView->setFocus();
}

}  // namespace app
