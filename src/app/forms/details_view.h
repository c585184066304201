#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

class QThread;

namespace app {

// The main window's details list: three rows ("File:", "Time:", "Size:"),
// each drawn as a bold caption ending at the first column's edge and its
// value after it; an encrypted archive gets the lock picture and a red
// "[Encrypted]" at the right. A plain archive that lists items its backup
// could not save gets "Incomplete: N items were not saved" there in red.
class TDetailsView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TDetailsView(QWidget* parent);
    ~TDetailsView() override;

    // Sets the values of the three rows and redraws at once.
    void SetValues(const QString& file, const QString& time, const QString& size);
    QString Value(int row) const;
    // True when the file shown is an encrypted archive.
    bool ShowsEncryptedMark() const;

    // Marks the plain archive at hostPath when it says it is incomplete,
    // once its list is read; the reading runs off this thread, since a
    // cabinet is decoded up to the list. An empty path (an encrypted
    // archive, which cannot be read without its password, or none) shows
    // no mark.
    void ShowProblemsOf(const std::filesystem::path& hostPath);
    // The mark shown; empty for none.
    QString IncompleteMark() const { return incomplete_; }

signals:
    // The mark now says what the archive last asked for says.
    void ProblemsShown();

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    // An archive as it is now: a changed file is read again.
    using ArchiveKey = std::tuple<std::string, std::uintmax_t, std::int64_t>;
    static ArchiveKey KeyOf(const std::filesystem::path& hostPath);

    QFont BoldFont() const;
    QColor TextColour() const;
    void ShowMark(const QString& mark);
    void StartReading(const std::filesystem::path& hostPath);

    std::filesystem::path asked_;
    QString incomplete_;
    QThread* reader_ = nullptr;
    std::map<ArchiveKey, QString> known_;
};

}  // namespace app
