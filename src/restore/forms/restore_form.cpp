/*
 * Runs the restore on the window's own thread and keeps the window responsive by processing events
 * from the progress callback. Showing the window starts the timer, whose handler calls RestoreAll
 * and closes the window with the outcome. Cancelling only raises Tag, which the next progress
 * report passes on as a request to stop.
 */
#include "restore/forms/restore_form.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <exception>

#include "platform/user_interaction.h"

namespace restore {

TRestoreForm::TRestoreForm(std::vector<RestoreNode> roots, std::vector<MappingLine> mappings, std::string stagingFolder,
                           QWidget* owner)
    : TRunWindow(owner, {"RestoreForm",
                         QT_TRANSLATE_NOOP("platform::TRunWindow", "Writing data back..."),
                         QT_TRANSLATE_NOOP("platform::TRunWindow", "Cancel"),
                         {8, 4, 433, 50},
                         {10, 22, 413, 16},
                         {187, 63, 75, 25}}),
      roots_(std::move(roots)),
      mappings_(std::move(mappings)),
      stagingFolder_(std::move(stagingFolder)) {}

void TRestoreForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window returns, and
    // must not start another run.
    if (!event->spontaneous())
        Timer->start();
}

void TRestoreForm::reject() {
    CancelBtnClick();
}

void TRestoreForm::TimerTimer() {
    // The run processes events, so a timer still ticking could start a second run inside the
    // first.
    Timer->stop();
    try {
        result_ = RestoreAll(
            roots_, mappings_, stagingFolder_,
            [this](const std::string& statusLine, int percent) { return ShowProgress(statusLine, percent); },
            OldData::Keep);
    } catch (const std::exception&) {
        // RestoreAll threw before result_ was assigned, so only the outcome is set here.
        result_.Outcome = platform::mrCancel;
    }
    done(result_.Outcome);
}

void TRestoreForm::CancelBtnClick() {
    Tag = 1;
    QCoreApplication::processEvents();
}

bool TRestoreForm::ShowProgress(const std::string& statusLine, int percent) {
    const QString title = ProgressText(statusLine);
    if (Title->title() != title)
        Title->setTitle(title);
    ProgressBar->setValue(percent);
    // Events are processed before Tag is read, so a Cancel pressed during this very call already
    // stops the run.
    QCoreApplication::processEvents();
    return Tag == 0;
}

}  // namespace restore
