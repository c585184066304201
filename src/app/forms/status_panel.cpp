/*
 * Draws the panel by hand from two strings, the Windows path and the host path, so nothing in it
 * is a child widget. The setters store a string and request a repaint, and paintEvent works out
 * the whole layout afresh from the current size and font. The copy actions read the same strings.
 */
#include "app/forms/status_panel.h"

#include "platform/forms/small_images.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

namespace app {

namespace {
constexpr int kPictureHeight = 14;
// The picture starts at 2 and is 14 wide, so the text begins 3 pixels after it.
constexpr int textLeft = 19;
}  // namespace

TStatusPanel::TStatusPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatusPanel"));
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyHostPath = new QAction(tr("Copy the folder's path"), this);
    copyHostPath->setObjectName(QStringLiteral("CopyHostPathAction"));
    // The strings are read when the action is triggered, so it copies the current path. Without a
    // host path it falls back to the Windows path, trimmed of the blanks that text_ may carry for
    // display.
    connect(copyHostPath, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(hostPath_.isEmpty() ? text_.trimmed() : hostPath_); });
    addAction(copyHostPath);
    auto* copyWindowsPath = new QAction(tr("Copy the folder's Windows path"), this);
    copyWindowsPath->setObjectName(QStringLiteral("CopyWindowsPathAction"));
    connect(copyWindowsPath, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(text_.trimmed()); });
    addAction(copyWindowsPath);
}

void TStatusPanel::SetText(const QString& text) {
    text_ = text;
    update();
}

void TStatusPanel::SetHostPath(const QString& path) {
    hostPath_ = path;
    setToolTip(hostPath_.isEmpty() ? QString() : tr("On this machine: %1").arg(hostPath_));
    update();
}

QString TStatusPanel::ShownText() const {
    return hostPath_.isEmpty() ? text_ : text_ + QStringLiteral("   (") + hostPath_ + QStringLiteral(")");
}

void TStatusPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect panel = rect();
    platform::StatusImage(0).paint(
        &painter,
        QRect(panel.left() + 2, panel.top() + (panel.height() - kPictureHeight) / 2, kPictureHeight, kPictureHeight));
    const QFontMetrics metrics = fontMetrics();
    // drawText takes the baseline, not the top. In a panel 22 high with a font 15 high and an
    // ascent of 12, top is 3 - 1 = 2 and the baseline 14.
    const int top = panel.top() + (panel.height() - metrics.height()) / 2 - 1;
    const int baseline = top + metrics.ascent();
    const QString shown = ShownText();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(panel.left() + textLeft, baseline, shown);
    // The hint stands clear of the size grip, one bar height from the edge,
    // and gives way to a folder name too long to leave it room.
    const QString hint = tr("your backups are in this folder");
    const int barHeight = parentWidget() ? parentWidget()->height() : panel.height();
    const int hintLeft = panel.right() - metrics.horizontalAdvance(hint) - barHeight;
    // One average character must stay free between the texts. In a panel 600 wide with a bar 22
    // high and a hint of 180, the hint starts at 599 - 180 - 22 = 397; with a character width of
    // 7, a path 300 wide ends at 326 and leaves room, one of 380 reaches 406 and the hint is
    // dropped.
    if (hintLeft < panel.left() + textLeft + metrics.horizontalAdvance(shown) + metrics.averageCharWidth())
        return;
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(hintLeft, baseline, hint);
}

}  // namespace app
