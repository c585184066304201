#include "app/forms/status_panel.h"

#include "platform/forms/small_images.h"

#include <QPainter>

namespace app {

namespace {
constexpr int kPictureHeight = 14;
constexpr int textLeft = 19;
}  // namespace

TStatusPanel::TStatusPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatusPanel"));
}

void TStatusPanel::SetText(const QString& text) {
    text_ = text;
    update();
}

void TStatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect panel = rect();
    platform::StatusImage(0).paint(
        &painter,
        QRect(panel.left() + 2, panel.top() + (panel.height() - kPictureHeight) / 2, kPictureHeight, kPictureHeight));
    const QFontMetrics metrics = fontMetrics();
    const int top = panel.top() + (panel.height() - metrics.height()) / 2 - 1;
    const int baseline = top + metrics.ascent();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(panel.left() + textLeft, baseline, text_);
    // The hint stands clear of the size grip, one bar height from the edge,
    // and gives way to a folder name too long to leave it room.
    const QString hint = QStringLiteral("your backups are in this folder");
    const int barHeight = parentWidget() ? parentWidget()->height() : panel.height();
    const int hintLeft = panel.right() - metrics.horizontalAdvance(hint) - barHeight;
    if (hintLeft < panel.left() + textLeft + metrics.horizontalAdvance(text_) + metrics.averageCharWidth())
        return;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(hintLeft, baseline, hint);
}

}  // namespace app
