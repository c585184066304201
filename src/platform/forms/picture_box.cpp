/*
 * Loads the named SVG once, in the constructor, and renders it into the widget's whole current
 * rectangle at each paint, without keeping its proportions.
 */
#include "platform/forms/picture_box.h"

#include "platform/forms/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace platform {

PictureBox::PictureBox(const QString& name, QWidget* parent)
    : QWidget(parent), renderer_(new QSvgRenderer(PictureFile(name), this)) {}

bool PictureBox::HasPicture() const {
    return renderer_->isValid();
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    renderer_->render(&painter, QRectF(rect()));
}

}  // namespace platform
