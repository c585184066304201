/*
 * Draws the details rows by hand and finds out in the background whether the archive shown is
 * incomplete. ShowProblemsOf records the path asked for and answers from known_ when it can;
 * otherwise a single reader thread reads the archive, and its finish handler stores the answer and
 * asks again for the latest path. The widget's own state is touched only on its own thread, and
 * the worker hands over its result through a shared object.
 */
#include "app/forms/details_view.h"

#include "catalog/archive_names.h"
#include "platform/forms/small_images.h"
#include "restore/archive_problems.h"

#include <QHeaderView>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <memory>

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
    const int rowHeight = fontMetrics().height() + 3;
    // A caption longer than the design's (another language, a larger font)
    // widens its column rather than losing its first letters.
    const QFontMetrics boldMetrics(BoldFont());
    // The 4 extra pixels leave room around the caption: one 50 wide makes the column 54, and
    // drawRow then starts it at 54 - 50 - 1 = 3. One 40 wide needs only 44, so the column stays at
    // 46.
    int captionWidth = captionColumnWidth;
    for (const QString& caption : {tr("File:"), tr("Time:"), tr("Size:")}) {
        auto* row = new QTreeWidgetItem(this, {caption, QString()});
        row->setSizeHint(0, QSize(0, rowHeight));
        captionWidth = std::max(captionWidth, boldMetrics.horizontalAdvance(caption) + 4);
    }
    setColumnWidth(0, captionWidth);
}

TDetailsView::~TDetailsView() {
    // The thread is a child of this widget and would be destroyed with it, and Qt aborts the
    // program when a running QThread is destroyed. Closing may therefore wait for a read to end.
    if (reader_)
        reader_->wait();
}

TDetailsView::ArchiveKey TDetailsView::KeyOf(const std::filesystem::path& hostPath) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(hostPath, error);
    const auto modified = std::filesystem::last_write_time(hostPath, error);
    // When the modification time cannot be read, both numbers become 0 and the path alone tells
    // the archive apart.
    return {hostPath.string(), error ? 0 : size, error ? 0 : modified.time_since_epoch().count()};
}

void TDetailsView::ShowProblemsOf(const std::filesystem::path& hostPath) {
    asked_ = hostPath;
    if (hostPath.empty()) {
        ShowMark({});
        return;
    }
    const auto known = known_.find(KeyOf(hostPath));
    if (known != known_.end()) {
        ShowMark(known->second);
        return;
    }
    // Nothing is shown of another archive meanwhile; one read at a time,
    // and the one in progress starts the next when it ends.
    incomplete_.clear();
    viewport()->update();
    // If B and then C are asked for while A is being read, only asked_ changes. When A ends, its
    // answer is stored and C is read; B is skipped.
    if (!reader_)
        StartReading(hostPath);
}

void TDetailsView::StartReading(const std::filesystem::path& hostPath) {
    // Taken before the read, so a file that changes meanwhile gets a different key at the next
    // lookup and is read again.
    const ArchiveKey key = KeyOf(hostPath);
    // Shared by the worker and the finish handler, so the result lives until both are done with
    // it. The handler reads it only after the worker has finished writing.
    auto problems = std::make_shared<std::optional<std::vector<catalog::ItemProblem>>>();
    reader_ = QThread::create([hostPath, problems] { *problems = restore::ReadArchiveProblems(hostPath); });
    reader_->setParent(this);
    connect(reader_, &QThread::finished, this, [this, key, problems] {
        reader_->deleteLater();
        // Cleared before ShowProblemsOf is called below, which starts a new read only when there
        // is no reader.
        reader_ = nullptr;
        // No list and an empty list are both stored as an empty mark, so such an archive is not
        // read again while its key stays the same.
        known_[key] = *problems && !(*problems)->empty()
                          ? QString::fromStdString(restore::IncompleteText((*problems)->size()))
                          : QString();
        if (!asked_.empty())
            ShowProblemsOf(asked_);
    });
    reader_->start();
}

void TDetailsView::ShowMark(const QString& mark) {
    incomplete_ = mark;
    viewport()->update();
    emit ProblemsShown();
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
    // Judged from the text in the first row, so SetValues alone turns this mark on or off.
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

// The base version is not called, so the row gets only these two texts, without the style's
// selection or hover painting.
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
    QPainter painter(viewport());
    const int width = viewport()->width();
    const QRect thirdRow = visualItemRect(topLevelItem(2));
    if (!incomplete_.isEmpty()) {
        const QFont bold = BoldFont();
        painter.setFont(bold);
        painter.setPen(Qt::red);
        // Ends 3 pixels from the right edge: a mark 80 wide in a view of 300 starts at 217. The
        // encrypted mark below uses the same place, so the two are not meant to appear together.
        painter.drawText(width - QFontMetrics(bold).horizontalAdvance(incomplete_) - 3,
                         thirdRow.top() + 1 + QFontMetrics(bold).ascent(), incomplete_);
    }
    if (!ShowsEncryptedMark())
        return;
    const QRect firstRow = visualItemRect(topLevelItem(0));
    platform::SmallImage(encryptedMarkPicture).paint(&painter, QRect(width - 17, firstRow.top() + 3, 16, 16));
    const QFont bold = BoldFont();
    const QFontMetrics boldMetrics(bold);
    const QString mark = tr("[Encrypted]");
    painter.setFont(bold);
    painter.setPen(Qt::red);
    painter.drawText(width - boldMetrics.horizontalAdvance(mark) - 3, thirdRow.top() + 1 + boldMetrics.ascent(), mark);
}

}  // namespace app
