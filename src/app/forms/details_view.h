#pragma once

#include <QTreeWidget>

namespace app {

// The main window's details list: three rows ("File:", "Time:", "Size:"),
// each drawn as a bold caption ending at the first column's edge and its
// value after it; an encrypted archive gets the lock picture and a red
// "[Encrypted]" at the right.
class TDetailsView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDetailsView(QWidget* parent);

    // Sets the values of the three rows and redraws at once.
    void SetValues(const QString& file, const QString& time, const QString& size);
    QString Value(int row) const;
    // True when the file shown is an encrypted archive.
    bool ShowsEncryptedMark() const;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    QFont BoldFont() const;
    QColor TextColour() const;
};

}  // namespace app
