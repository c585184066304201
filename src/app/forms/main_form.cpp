#include "app/forms/main_form.h"

#include "app/program_info.h"

#include <QLabel>
#include <QVBoxLayout>

namespace app {

namespace {
constexpr int titlePanelHeight = 54;
constexpr int titleLeft = 8;
}  // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainForm"));

    MP = new QWidget(this);
    MP->setObjectName(QStringLiteral("MP"));
    setCentralWidget(MP);
    auto* layout = new QVBoxLayout(MP);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TitlePanel = new QWidget(MP);
    TitlePanel->setObjectName(QStringLiteral("TitlePanel"));
    TitlePanel->setFixedHeight(titlePanelHeight);
    layout->addWidget(TitlePanel);
    layout->addStretch(1);

    TitleLabel = new QLabel(TitlePanel);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont titleFont = TitleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(24);
    TitleLabel->setFont(titleFont);
    QPalette titlePalette = TitleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, QColor(32, 143, 255));
    TitleLabel->setPalette(titlePalette);
    TitleLabel->setAttribute(Qt::WA_TranslucentBackground);
}

void TMainForm::showEvent(QShowEvent* event)
{
    setWindowTitle(QString::fromStdString(ApplicationTitle));
    TitleLabel->setText(QString::fromStdString(ProgramInfo.LONGNAME + " v" + ProgramInfo.VERSION));
    TitleLabel->adjustSize();
    TitleLabel->move(titleLeft, (TitlePanel->height() - TitleLabel->height()) / 2 - 1);
    QMainWindow::showEvent(event);
}

void TMainForm::Activate()
{
    showNormal();
    raise();
    activateWindow();
}

}  // namespace app
