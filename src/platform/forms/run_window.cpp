/*
 * Builds the shared run window from the captions and rectangles a derived class passes in, and
 * wires its button and timer to that class's two handlers. The timer is only set up here, not
 * started.
 */
#include "platform/forms/run_window.h"

#include "platform/forms/help_key.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace platform {

namespace {

constexpr int kStartDelayMilliseconds = 100;

}  // namespace

TRunWindow::TRunWindow(QWidget* owner, const Layout& layout) : QDialog(owner) {
    setObjectName(QString::fromLatin1(layout.objectName));
    setWindowTitle(tr(layout.caption));
    AddHelpKey(this, layout.helpTopic);
    setFixedSize(449, 97);

    MP = new QWidget(this);
    MP->setObjectName(QStringLiteral("MP"));
    MP->setGeometry(0, 0, 449, 97);

    Title = new QGroupBox(MP);
    Title->setObjectName(QStringLiteral("Title"));
    // Relative to MP, while the progress bar's rectangle below is relative to this frame.
    Title->setGeometry(layout.title);

    ProgressBar = new QProgressBar(Title);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setGeometry(layout.progressBar);
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);

    CancelBtn = new QPushButton(tr(layout.cancelCaption), MP);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(layout.cancelButton);
    CancelBtn->setDefault(true);
    // The lambda makes the virtual call when the click arrives, so the derived class's override
    // runs although the connection is made in the base constructor.
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(kStartDelayMilliseconds);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

QString TRunWindow::ProgressText(const std::string& caption) {
    // Without a translation in the "Progress" context the caption comes back unchanged.
    return QCoreApplication::translate("Progress", caption.c_str());
}

}  // namespace platform
