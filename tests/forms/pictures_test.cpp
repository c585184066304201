/*
 * Checks that pictures can really be drawn: small images asked for by index, a status image and
 * pictures asked for by name. An icon that is not null could still be blank, so the tests render
 * it to an image and let HasVisiblePixel look for something that shows. An unknown index or name
 * must come back as no picture.
 */
#include "platform/forms/pictures.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/small_images.h"

#include <QImage>
#include <QPixmap>
#include <QtTest>

namespace {

// True when a drawing left at least one pixel that is not fully transparent.
bool HasVisiblePixel(const QImage& image) {
    // A picture without an alpha channel turns fully opaque here and so counts as visible; a null
    // image has no rows, skips the loops and gives false.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(argb.pixel(x, y)) > 0)
                return true;
    return false;
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    // Every small picture the program's windows ask for by index: the archive
    // and restore pictures, the options, the components of the backup and
    // restore trees and the encrypted mark.
    void everySmallImageInUseIsDrawn_data() {
        QTest::addColumn<int>("index");
        for (int index : {0, 1, 48, 180, 181, 182, 183, 184, 185, 186, 187, 188, 190, 191, 195, 196})
            QTest::addRow("%d", index) << index;
    }

    void everySmallImageInUseIsDrawn() {
        QFETCH(int, index);
        const QIcon icon = platform::SmallImage(index);
        QVERIFY(!icon.isNull());
        // QIcon may return a pixmap smaller than asked for, so the size check shows that the icon
        // really fills both sizes.
        for (int size : {16, 32}) {
            const QPixmap pixmap = icon.pixmap(size, size);
            QCOMPARE(pixmap.size(), QSize(size, size));
            QVERIFY(HasVisiblePixel(pixmap.toImage()));
        }
    }

    void statusFolderPictureIsDrawn() {
        const QPixmap pixmap = platform::StatusImage(0).pixmap(14, 14);
        QCOMPARE(pixmap.size(), QSize(14, 14));
        QVERIFY(HasVisiblePixel(pixmap.toImage()));
    }

    void namedPicturesFillTheirBox_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"title/program", "title/background", "tips/backup", "tips/restore", "tips/options",
                                 "tips/help", "warning", "options/access", "options/encryption", "options/decryption",
                                 "options/password", "options/folder"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void namedPicturesFillTheirBox() {
        QFETCH(QString, name);
        QVERIFY(!platform::Picture(name).isNull());
        platform::PictureBox box(name, nullptr);
        QVERIFY(box.HasPicture());
        box.resize(121, 54);
        QImage drawn(box.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground keeps the widget's background out, so over the
        // transparent fill a visible pixel must come from what the box itself paints.
        box.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        QVERIFY(HasVisiblePixel(drawn));
    }

    // A box can still be built for an unknown name; the failure shows only through HasPicture.
    void unknownPictureIsNull() {
        QVERIFY(platform::SmallImage(9999).isNull());
        QVERIFY(!platform::PictureBox(QStringLiteral("no/such"), nullptr).HasPicture());
    }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
