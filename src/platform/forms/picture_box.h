#pragma once

#include <QString>
#include <QWidget>

class QSvgRenderer;

namespace platform {

// Shows one of the program's pictures (pictures.h) filling the box, drawn
// afresh at the box's size and the screen's pixel density, so it stays sharp
// when stretched or on a high-density screen.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    PictureBox(const QString& name, QWidget* parent);

    // False when the picture could not be read.
    bool HasPicture() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* renderer_ = nullptr;
};

}  // namespace platform
