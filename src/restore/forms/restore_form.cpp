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

TRestoreForm::TRestoreForm(std::vector<RestoreNode> roots, std::vector<MappingLine> mappings,
                           std::string stagingFolder, QWidget* owner)
    : QDialog(owner),
      roots_(std::move(roots)),
      mappings_(std::move(mappings)),
      stagingFolder_(std::move(stagingFolder)) {
    setObjectName(QStringLiteral("RestoreForm"));
    setWindowTitle(QStringLiteral("Перезапись данных..."));
    setFixedSize(449, 97);

    MP = new QWidget(this);
    MP->setObjectName(QStringLiteral("MP"));
    MP->setGeometry(0, 0, 449, 97);

    Title = new QGroupBox(MP);
    Title->setObjectName(QStringLiteral("Title"));
    Title->setGeometry(8, 4, 433, 50);

    ProgressBar = new QProgressBar(Title);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->setGeometry(10, 22, 413, 16);

    CancelBtn = new QPushButton(QStringLiteral("Отмена"), MP);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setDefault(true);
    CancelBtn->setGeometry(187, 63, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });

    Timer = new QTimer(this);
    Timer->setObjectName(QStringLiteral("Timer"));
    Timer->setInterval(100);
    Timer->setSingleShot(true);
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

void TRestoreForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) Timer->start();
}

void TRestoreForm::reject() { CancelBtnClick(); }

void TRestoreForm::TimerTimer() {
    Timer->stop();
    try {
        result_ = RestoreAll(roots_, mappings_, stagingFolder_,
                             [this](const std::string& statusLine, int percent) { return ShowProgress(statusLine, percent); });
    } catch (const std::exception&) {
        result_.Outcome = platform::mrCancel;
    }
    done(result_.Outcome);
}

void TRestoreForm::CancelBtnClick() {
    Tag = 1;
    QCoreApplication::processEvents();
}

bool TRestoreForm::ShowProgress(const std::string& statusLine, int percent) {
    const QString title = QString::fromStdString(statusLine);
    if (Title->title() != title) Title->setTitle(title);
    ProgressBar->setValue(percent);
    QCoreApplication::processEvents();
    return Tag == 0;
}

}  // namespace restore
