/*
 * Runs the safety archive on the window's own thread, started by the timer after the window is
 * shown. The run calls back into ShowProgress, which processes events so that the window repaints
 * and Cancel is noticed. Cancelling only sets Tag; the run sees it through either callback,
 * returns, and TimerTimer closes the window with the code for its outcome.
 */
#include "app/forms/safety_archive_form.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>

#include "platform/user_interaction.h"
#include "settings/options.h"

namespace app {

TSafetyArchiveForm::TSafetyArchiveForm(std::vector<restore::RestoreNode> roots,
                                       std::vector<restore::MappingLine> mappings, std::string sourceArchiveName,
                                       QWidget* owner)
    : TRunWindow(owner, {"SafetyArchiveForm",
                         QT_TRANSLATE_NOOP("platform::TRunWindow", "Keeping the data before the restore ..."),
                         QT_TRANSLATE_NOOP("platform::TRunWindow", "Cancel"),
                         {8, 4, 433, 50},
                         {10, 22, 413, 16},
                         {187, 63, 75, 25}}),
      roots_(std::move(roots)),
      mappings_(std::move(mappings)),
      sourceArchiveName_(std::move(sourceArchiveName)) {}

void TSafetyArchiveForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they must not start a second run.
    if (!event->spontaneous())
        Timer->start();
}

void TSafetyArchiveForm::reject() {
    // QDialog::reject() is not called, as it would close the window while the run still uses it.
    CancelBtnClick();
}

void TSafetyArchiveForm::TimerTimer() {
    // Stopped before the run, because the events processed during it could otherwise fire the
    // timer and enter this method again.
    Timer->stop();
    result_ = MakeSafetyArchive(
        roots_, mappings_, sourceArchiveName_, {settings::Options.EncryptBackups, settings::Options.Password},
        {[this](const std::string& caption, int percent) { return ShowProgress(caption, percent); },
         [this] { return Tag != 0; }});
    switch (result_.Outcome) {
    case SafetyOutcome::Made: done(platform::mrOk); break;
    case SafetyOutcome::NothingToKeep: done(platform::mrNo); break;
    case SafetyOutcome::Cancelled: done(platform::mrAbort); break;
    case SafetyOutcome::Failed: done(platform::mrCancel); break;
    }
}

void TSafetyArchiveForm::CancelBtnClick() {
    Tag = 1;
    QCoreApplication::processEvents();
}

bool TSafetyArchiveForm::ShowProgress(const std::string& caption, int percent) {
    const QString title = QLatin1Char(' ') + ProgressText(caption) + QLatin1Char(' ');
    if (Title->title() != title)
        Title->setTitle(title);
    ProgressBar->setValue(percent);
    // A press of Cancel is handled in here, so Tag is read afterwards and this very report can
    // answer false.
    QCoreApplication::processEvents();
    return Tag == 0;
}

}  // namespace app
