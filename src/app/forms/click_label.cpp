/*
 * Makes a text label clickable: Clicked is sent when the left button is released inside the label,
 * so dragging off it first cancels the click.
 */
#include "app/forms/click_label.h"

#include <QMouseEvent>

namespace app {

TClickLabel::TClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setCursor(Qt::PointingHandCursor);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked();
}

}  // namespace app
