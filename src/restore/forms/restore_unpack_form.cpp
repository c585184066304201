/*
 * Shows the progress of unpacking a backup archive and closes with a code for how it ended.
 * UnpackBackup fills in the form's fields and calls exec(); the first show event creates the
 * decompressor and starts the timer, whose handler carries out the whole UnpackRun on the window's
 * thread. The run and the decompressor report back through callbacks that move the bar and process
 * events, which is how a press of Cancel gets in while the work goes on. Cancelling sets Tag and
 * aborts a busy decompressor, but the window closes only when the run has returned.
 */
#include "restore/forms/restore_unpack_form.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

#include "platform/user_interaction.h"
#include "platform/wipe_secret.h"
#include "restore/unpack_run.h"

namespace restore {

namespace {

constexpr int kShowFinishedMilliseconds = 100;

// Lets the window live on for a moment: painting, the Cancel button.
void ProcessFor(int milliseconds) {
    // A nested event loop that the timer ends, so the caller waits here while the window still
    // handles its events.
    QEventLoop pause;
    QTimer::singleShot(milliseconds, &pause, &QEventLoop::quit);
    pause.exec();
}

}  // namespace

TMyCabDecompressor::TMyCabDecompressor(QWidget* owner) : archive::TCabDecompressor(owner) {
    Loaded();
}

TRestoreUnpackForm::TRestoreUnpackForm(QWidget* owner)
    : TRunWindow(owner, {"TRestoreUnpackForm",
                         QT_TRANSLATE_NOOP("platform::TRunWindow", "Extracting data from the backup archive ..."),
                         QT_TRANSLATE_NOOP("platform::TRunWindow", "Cancel"),
                         {8, 8, 433, 49},
                         {8, 22, 417, 17},
                         {187, 64, 75, 25}}) {}

void TRestoreUnpackForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // FDecompressor also marks the first showing: later show events neither create a second one
    // nor start the timer again.
    if (!FDecompressor)
        FormShow();
}

void TRestoreUnpackForm::FormShow() {
    FDecompressor = new TMyCabDecompressor(this);
    FDecompressor->OnStatusChange = [this](std::uint64_t processed, std::uint64_t total) {
        StatusChange(processed, total);
    };
    FDecompressor->OnBeginDecompression = [this] { BeginDecompression(); };
    FDecompressor->OnEndDecompression = [this] { EndDecompression(); };
    Timer->start();
}

void TRestoreUnpackForm::TimerTimer() {
    // Stopped first, because events are processed during the run and another tick would nest a
    // second run in this one.
    Timer->stop();
    UnpackRunHooks hooks;
    hooks.progress = [this](const std::string& caption, int percent) { return DecryptProgress(caption, percent); };
    hooks.showPercent = [this](int percent) { ShowPercent(percent); };
    hooks.cancelled = [this] { return Tag != 0; };
    UnpackRun run(*FDecompressor, std::move(hooks));
    const UnpackOutcome outcome = run.Execute(FArchiveName, FDestFolder, FPassword);
    FArchiveFound = outcome != UnpackOutcome::NotFound;
    // The run object is local to this handler, so its error is kept in the form, where
    // UnpackBackup reads it after exec() has returned.
    error_ = run.Error();
    switch (outcome) {
    case UnpackOutcome::Completed: done(platform::mrOk); break;
    case UnpackOutcome::Failed: done(platform::mrCancel); break;
    case UnpackOutcome::Aborted: done(platform::mrAbort); break;
    case UnpackOutcome::NotFound: done(platform::mrNo); break;
    }
}

// Esc and the close box ask to stop, like the button: the run closes the
// window with its outcome once it has stopped.
void TRestoreUnpackForm::reject() {
    CancelBtnClick();
}

void TRestoreUnpackForm::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the window open while the run still uses it and its decompressor.
    event->ignore();
    CancelBtnClick();
}

void TRestoreUnpackForm::CancelBtnClick() {
    Tag = 1;
    // Tag reaches the run through its hooks, while a decompression under way is told directly. The
    // pointer is null until the window is first shown.
    if (FDecompressor && FDecompressor->Busy())
        FDecompressor->Abort();
    QCoreApplication::processEvents();
}

// A step begins at 0 and ends at 100, where the window lingers a moment so
// the full bar is seen.
void TRestoreUnpackForm::ShowPercent(int percent) {
    if (percent >= 100) {
        ShowFinished();
        return;
    }
    ProgressBar->setValue(percent);
    QCoreApplication::processEvents();
}

void TRestoreUnpackForm::ShowFinished() {
    ProgressBar->setValue(100);
    QCoreApplication::processEvents();
    ProcessFor(kShowFinishedMilliseconds);
}

void TRestoreUnpackForm::StatusChange(std::uint64_t processed, std::uint64_t total) {
    // Whole percent, capped at 100: 50 of 200 gives 25, while 210 of 200 gives 105 and shows as
    // 100. A total of 0 counts as finished, which also avoids dividing by zero.
    ProgressBar->setValue(total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(processed * 100 / total, 100)));
    Title->setTitle(tr(" Unpacking backup file "));
    QCoreApplication::processEvents();
}

void TRestoreUnpackForm::BeginDecompression() {
    ProgressBar->setValue(0);
    QCoreApplication::processEvents();
}

void TRestoreUnpackForm::EndDecompression() {
    ProgressBar->setValue(100);
    QCoreApplication::processEvents();
}

bool TRestoreUnpackForm::DecryptProgress(const std::string& caption, int percent) {
    // Tag is read before events are processed, so a Cancel handled during this call is answered by
    // the next one.
    const bool goOn = Tag == 0;
    Title->setTitle(QLatin1Char(' ') + ProgressText(caption) + QLatin1Char(' '));
    ProgressBar->setValue(percent);
    QCoreApplication::processEvents();
    return goOn;
}

// For callers that need only the result code; the reason is dropped.
int UnpackBackup(const std::string& archiveName, const std::string& destFolder, const std::string& password,
                 QWidget* owner) {
    std::string reason;
    return UnpackBackup(archiveName, destFolder, password, reason, owner);
}

int UnpackBackup(const std::string& archiveName, const std::string& destFolder, const std::string& password,
                 std::string& reason, QWidget* owner) {
    TRestoreUnpackForm form(owner);
    form.FArchiveName = archiveName;
    form.FDestFolder = destFolder;
    form.FPassword = password;
    const int result = form.exec();
    // Wiped as soon as the dialog has ended, as the form itself lives on until the return. The
    // caller's own string is left as it is.
    platform::WipeSecret(form.FPassword);
    // Assigned whatever the outcome, so a text left from an earlier call does not survive.
    reason = form.Error();
    return result;
}

}  // namespace restore
