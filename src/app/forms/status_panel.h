#pragma once

#include <QWidget>

namespace app {

// The status bar's one panel: the folder picture, the backup folder as the
// prefix's programs see it and, after it, where it lies on this machine; at
// the right "your backups are in this folder" in the button-shadow colour.
// Its context menu copies either path, since neither can be selected.
class TStatusPanel : public QWidget {
    Q_OBJECT
public:
    explicit TStatusPanel(QWidget* parent);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    // The backup folder's path on this machine; empty when it has none.
    void SetHostPath(const QString& path);
    QString HostPath() const { return hostPath_; }

    // The text as drawn: the Windows path, then the path on this machine.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QString hostPath_;
};

}  // namespace app
