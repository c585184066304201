#pragma once

#include <QLabel>

namespace app {

// A label the user can click, with the hand cursor that says so.
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    TClickLabel(const QString& text, QWidget* parent);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace app
