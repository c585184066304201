/*
 * Creates the picture, the advice and the three buttons without positions, then places them by
 * hand from the panel's current size. resizeEvent runs LayOut again each time the size changes.
 * The buttons are placed first, from the right edge inwards, because the advice gets the width
 * they leave.
 */
#include "platform/forms/wizard_bottom_panel.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "platform/forms/small_images.h"

namespace platform {

namespace {

constexpr int kPanelHeight = 42;
constexpr int kImageSize = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

QPushButton* MakeButton(const char* objectName, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFixedSize(kButtonWidth, kButtonHeight);
    return button;
}

}  // namespace

TWizardBottomPanel::TWizardBottomPanel(int picture, const QString& advice, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BP"));
    setFixedHeight(kPanelHeight);

    BottomImage = new QLabel(this);
    BottomImage->setObjectName(QStringLiteral("BottomImage"));
    BottomImage->setFixedSize(kImageSize, kImageSize);
    BottomImage->setPixmap(SmallImage(picture).pixmap(kImageSize, kImageSize));

    InfoLabel = new QLabel(advice, this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setWordWrap(true);
    QPalette infoPalette = InfoLabel->palette();
    infoPalette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    InfoLabel->setPalette(infoPalette);

    OkButton = MakeButton("OkButton", tr("&OK"), this);
    OkButton->setDefault(true);
    CancelButton = MakeButton("CancelButton", tr("Cancel"), this);
    HelpButton = MakeButton("HelpButton", tr("Help"), this);
}

void TWizardBottomPanel::LayOut() {
    const int panelHeight = height();
    // At a height of 42 this is (42 - 32) / 2 - 1 = 4, used as both the left and the top margin.
    const int imageOffset = (panelHeight - kImageSize) / 2 - 1;
    BottomImage->move(imageOffset, imageOffset);

    int right = width();
    int gap = 0;
    for (QPushButton* button : {HelpButton, CancelButton, OkButton}) {
        gap = (panelHeight - button->height()) / 2;
        // With a gap of (42 - 25) / 2 = 8 each button takes 83 pixels, so in a panel 500 wide Help
        // starts at 417, Cancel at 334 and OK at 251.
        right -= gap + button->width();
        button->move(right, gap);
    }

    const int infoLeft = BottomImage->x() + BottomImage->width() + imageOffset;
    // In the same panel 251 - 16 - 40 leaves 195 pixels; the lower bound keeps a narrow panel from
    // giving a negative width.
    const int infoWidth = std::max(0, OkButton->x() - 2 * gap - infoLeft);
    // Advice taller than the panel is held to the panel's height, so its top never becomes
    // negative.
    const int infoHeight = std::min(panelHeight, InfoLabel->heightForWidth(infoWidth));
    InfoLabel->setGeometry(infoLeft, (panelHeight - infoHeight) / 2, infoWidth, infoHeight);
}

void TWizardBottomPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

}  // namespace platform
