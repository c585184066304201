/*
 * Carries out the backup on the window's own thread. The first showing creates the compressor and
 * starts a timer, whose tick runs the whole BackupRun before it returns. Meanwhile the progress
 * callbacks handle pending events, which keeps the window painted and lets a click on Cancel
 * through; the click sets Tag, which the run reads through its callbacks. The results are copied
 * into the public fields before done() closes the window, so the caller can read them afterwards.
 */
#include "backup/forms/backup_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "backup/backup_run.h"
#include "backup/backup_selection.h"
#include "backup/forms/bk_tree_node.h"
#include "backup/forms/my_cab_compressor.h"
#include "platform/user_interaction.h"
#include "settings/options.h"

namespace backup {

TBackupForm::TBackupForm(QWidget* owner)
    : TRunWindow(owner, {"BackupForm",
                         QT_TRANSLATE_NOOP("platform::TRunWindow", "Creating backup ..."),
                         QT_TRANSLATE_NOOP("platform::TRunWindow", "Cancel"),
                         {8, 4, 433, 54},
                         {8, 24, 417, 18},
                         {366, 64, 75, 25},
                         platform::kBackupRunTopic}) {}

void TBackupForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window can be shown more than once; an existing compressor means that the run was already
    // started.
    if (Compressor)
        return;
    Compressor = new TMyCabCompressor(this);
    Compressor->OnStatusChange = [this](std::uint64_t processed, std::uint64_t total) {
        CabStatusChange(processed, total);
    };
    Compressor->OnBeginCompression = [this] { CabBeginCompression(); };
    Compressor->OnEndCompression = [this] { CabEndCompression(); };
    Timer->start();
}

void TBackupForm::closeEvent(QCloseEvent* event) {
    event->ignore();
}

// Escape ends up here. It only asks for a cancel, and the window stays until the run has returned
// and its results are stored.
void TBackupForm::reject() {
    CancelBtnClick();
}

void TBackupForm::TimerTimer() {
    // The timer must stop before the run: events are handled during it, and another tick would
    // start a second run inside the first.
    Timer->stop();
    BackupRun run(*Compressor,
                  {[this](const std::string& caption, int percent) { return ShowProgress(caption, percent); },
                   [this](int percent) {
                       ProgressBar->setValue(percent);
                       ProcessPending();
                   },
                   [this] { return Tag != 0; }},
                  {settings::Options.EncryptBackups, settings::Options.Password});
    const BackupOutcome outcome =
        run.Execute(Tree ? ReadBackupTree(*Tree) : std::vector<BackupTreeNode>{}, ArchiveName);
    IndexLines = run.IndexLines();
    StagingFolder = run.StagingFolder();
    Staged = run.Staged();
    Problems = run.Problems();
    Error = run.Error();
    switch (outcome) {
    case BackupOutcome::Completed:
    case BackupOutcome::CompletedWithProblems: done(platform::mrOk); break;
    case BackupOutcome::Aborted: done(platform::mrAbort); break;
    case BackupOutcome::NothingToBackUp: done(platform::mrNo); break;
    case BackupOutcome::Failed: done(platform::mrCancel); break;
    }
}

bool TBackupForm::ShowProgress(const std::string& caption, int percent) {
    // Tag is read before the pending events are handled, so a click handled during this call shows
    // in the next answer.
    const bool goOn = Tag == 0;
    Title->setTitle(QLatin1Char(' ') + ProgressText(caption) + QLatin1Char(' '));
    ProgressBar->setValue(percent);
    ProcessPending();
    return goOn;
}

void TBackupForm::CabStatusChange(std::uint64_t bytesprocessed, std::uint64_t totalbytes) {
    // A total of 0 would divide by zero and shows as 0 percent; 3 MB of 12 MB gives 25.
    ProgressBar->setValue(totalbytes ? static_cast<int>(bytesprocessed * 100 / totalbytes) : 0);
    Title->setTitle(tr(" Creating backup file "));
    ProcessPending();
}

void TBackupForm::CabBeginCompression() {
    ProgressBar->setValue(0);
    ProcessPending();
}

void TBackupForm::CabEndCompression() {
    ProgressBar->setValue(100);
    ProcessPending();
}

void TBackupForm::CancelBtnClick() {
    Tag = 1;
    // The compressor is aborted only while it works; in the other stages Tag alone carries the
    // cancel.
    if (Compressor && Compressor->Busy())
        Compressor->Abort();
    ProcessPending();
}

void TBackupForm::ProcessPending() {
    QCoreApplication::processEvents();
}

}  // namespace backup
