#pragma once

#include <QWidget>

namespace app {

// The status bar's one panel: the folder picture, the backup folder, and at
// the right "your backups are in this folder" in the button-shadow colour.
class TStatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget* parent);

    void SetText(const QString& text);
    QString Text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace app
