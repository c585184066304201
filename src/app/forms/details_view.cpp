#include "app/forms/details_view.h"

#include "catalog/archive_names.h"
#include "platform/forms/small_images.h"

#include <QHeaderView>
#include <QPainter>

namespace app {

namespace {
constexpr int captionColumnWidth = 46;
constexpr int encryptedMarkPicture = 196;
}  // namespace

TDetailsView::TDetailsView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(true);
    setColumnWidth(0, captionColumnWidth);
    const int rowHeight = fontMetrics().height() + 3;
    for (const char* caption : {"File:", "Time:", "Size:"}) {
        auto* row = new QTreeWidgetItem(this, {QString::fromLatin1(caption), QString()});
        row->setSizeHint(0, QSize(0, rowHeight));
    }
}

void TDetailsView::SetValues(const QString& file, const QString& time, const QString& size) {
    topLevelItem(0)->setText(1, file);
    topLevelItem(1)->setText(1, time);
    topLevelItem(2)->setText(1, size);
    viewport()->repaint();
}

QString TDetailsView::Value(int row) const {
    return topLevelItem(row)->text(1);
}

bool TDetailsView::ShowsEncryptedMark() const {
    return catalog::HasEncryptedExtensionExactCase(Value(0).toStdString());
}

QFont TDetailsView::BoldFont() const {
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

// The details are never used, only read, so they keep the text colour of a
// working list even though the panel takes no input.
QColor TDetailsView::TextColour() const {
    return palette().color(QPalette::Active, QPalette::WindowText);
}

void TDetailsView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QTreeWidgetItem* row = itemFromIndex(index);
    const int firstColumnWidth = columnWidth(0);
    painter->save();
    painter->setPen(TextColour());
    const QFont bold = BoldFont();
    painter->setFont(bold);
    const QFontMetrics boldMetrics(bold);
    const QString caption = row->text(0);
    painter->drawText(firstColumnWidth - boldMetrics.horizontalAdvance(caption) - 1,
                      option.rect.top() + 1 + boldMetrics.ascent(), caption);
    painter->setFont(font());
    painter->drawText(firstColumnWidth + 1, option.rect.top() + 1 + fontMetrics().ascent(), row->text(1));
    painter->restore();
}

// The mark is drawn over the rows once they are all drawn, so that a repaint
// of any part of the list shows it whole.
void TDetailsView::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    if (!ShowsEncryptedMark())
        return;
    QPainter painter(viewport());
    const int width = viewport()->width();
    const QRect firstRow = visualItemRect(topLevelItem(0));
    const QRect thirdRow = visualItemRect(topLevelItem(2));
    platform::SmallImage(encryptedMarkPicture).paint(&painter, QRect(width - 17, firstRow.top() + 3, 16, 16));
    const QFont bold = BoldFont();
    const QFontMetrics boldMetrics(bold);
    const QString mark = QStringLiteral("[Encrypted]");
    painter.setFont(bold);
    painter.setPen(Qt::red);
    painter.drawText(width - boldMetrics.horizontalAdvance(mark) - 3, thirdRow.top() + 1 + boldMetrics.ascent(), mark);
}

}  // namespace app
