/*
 * Checks the main window against archive files written into a fresh hand-made prefix: layout,
 * catalogue, details, commands and menus. The usual path is to write files into the backup folder,
 * build and show the form, which reads the folder, then act by key or mouse and compare the list,
 * the details and the disk. Messages, opened targets and help topics go to a scripted interaction,
 * so no real dialog waits for an answer. Program information, title and backup root are global, so
 * init sets them again before each test.
 */
#include "app/forms/main_form.h"
#include "app/backup_catalogue.h"
#include "app/forms/click_label.h"
#include "app/forms/details_view.h"
#include "app/forms/status_panel.h"
#include "app/program_info.h"
#include "catalog/backup_folder.h"
#include "mailenv/user_profiles.h"
#include "platform/date_time_text.h"
#include "platform/file_attributes.h"
#include "platform/forms/picture_box.h"
#include "platform/forms/small_images.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "sample_program_info.h"
#include "scripted_interaction.h"
#include "support/hand_made_prefix.h"
#include "support/incomplete_archive.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The lines of the catalogue, top to bottom, by the file names of their records.
QStringList ListedFiles(const app::TMainForm& form) {
    QStringList names;
    // The cast is unchecked: it relies on the top-level lines being TArchiveItem objects.
    for (int row = 0; row < form.ListView->topLevelItemCount(); ++row)
        names.append(
            QString::fromStdString(static_cast<app::TArchiveItem*>(form.ListView->topLevelItem(row))->Record.FileName));
    return names;
}

// The three rows of the details in order: file name, date, size. They read "n/a" when no archive
// is shown.
QStringList DetailValues(const app::TMainForm& form) {
    return {form.Details->Value(0), form.Details->Value(1), form.Details->Value(2)};
}

// Texts in menu order with "-" for a separator, so one comparison covers order and grouping as
// well as wording.
QStringList MenuTexts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

}  // namespace

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        prefix = std::make_unique<testsupport::HandMadePrefix>();
        folder = prefix->Root();
        // drive_c/Archives is C:\Archives seen from the host; it is made before the backup root is
        // set to it.
        fs::create_directories(folder / "drive_c" / "Archives");
        mailenv::Users().Refresh();
        catalog::SetBackupRoot("C:\\Archives");
        // Asked back from the catalogue, so the tests write into the folder that the form will
        // read.
        archives = platform::ToHostPath(catalog::GetBackupFolder());
        // One test overwrites the program information, so it is filled in again each time.
        app::ProgramInfo = testsupport::SampleProgramInfo();
        app::ApplicationTitle = app::ProgramInfo.PROGNAME;
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
    }

    void cleanup() {
        // The interaction is withdrawn before the prefix goes.
        platform::SetInteraction(nullptr);
        prefix.reset();
    }

    void captionAndTitleFromProgramInformation_data() {
        QTest::addColumn<QString>("progName");
        QTest::addColumn<QString>("longName");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("title");
        QTest::newRow("shipped") << "Quorvex Backup"
                                 << "Quorvex Backup for Outlook Express"
                                 << "1.0.0"
                                 << "Quorvex Backup for Outlook Express v1.0.0";
        // The title is long name, " v" and version, so with both empty " v" is what remains. The
        // window must still open and lay itself out.
        QTest::newRow("no program information file") << ""
                                                     << ""
                                                     << ""
                                                     << " v";
    }

    void captionAndTitleFromProgramInformation() {
        QFETCH(QString, progName);
        QFETCH(QString, longName);
        QFETCH(QString, version);
        QFETCH(QString, title);
        // Replaces what init filled in, and has to happen before the form is built from it.
        app::ProgramInfo = {};
        app::ProgramInfo.PROGNAME = progName.toStdString();
        app::ProgramInfo.LONGNAME = longName.toStdString();
        app::ProgramInfo.VERSION = version.toStdString();
        app::ApplicationTitle = app::ProgramInfo.PROGNAME;

        app::TMainForm form;
        form.show();
        QCOMPARE(form.windowTitle(), progName);
        QCOMPARE(form.TitleLabel->text(), title);
        // The lower and right edges of the label must fall inside the panel, or a long title would
        // be cut off.
        QVERIFY(form.TitleLabel->geometry().bottom() < form.TitlePanel->height());
        QVERIFY(form.TitleLabel->geometry().right() < form.TitlePanel->width());
    }

    void showingLaysTheWindowOutFromItsDesignSizes() {
        app::TMainForm form;
        form.show();
        // Rules out a height of zero, with which the next comparison would pass for a header that
        // is not there.
        QVERIFY(platform::HeaderHeight > 10);
        QCOMPARE(form.Header->height(), platform::HeaderHeight);
        QCOMPARE(form.TitleImage->pos(), QPoint(10, 10));
        QCOMPARE(form.TitleLabel->x(), 52);
        // Room for four text lines and the header, less 2: with a line height of 15 and a header
        // of 20 that is 60 + 20 - 2 = 78.
        QCOMPARE(form.DetailsPanel->height(),
                 4 * QFontMetrics(form.Details->font()).height() + form.Header->height() - 2);
        QCOMPARE(form.size(), form.minimumSize());
        // The least width follows from the least height: 401 high gives 493.23, cut to 493.
        QVERIFY(form.minimumWidth() >= static_cast<int>(form.minimumHeight() * 1.23));
        // The last button has below it the margin the first has above it.
        const QPushButton* help = form.findChild<QPushButton*>("HelpBtn");
        QVERIFY(help);
        // QRect::bottom() is the last row inside the button, hence the extra 1. In a panel 200
        // high, a button at 150 with height 46 ends at 195, and 200 - 195 - 1 leaves 4.
        QCOMPARE(form.ToolPanel->height() - help->geometry().bottom() - 1, 4);
        QCOMPARE(help->size(), QSize(136, 46));
        // Every row of the details is visible.
        QVERIFY(form.Details->visualItemRect(form.Details->topLevelItem(2)).bottom() <
                form.Details->viewport()->height());
    }

    void emptyFolderShowsTheTipsAndNothingInTheDetails() {
        app::TMainForm form;
        form.show();
        QCOMPARE(form.ListView->topLevelItemCount(), 0);
        QVERIFY(form.TipPanel->isVisible());
        QCOMPARE(DetailValues(form), QStringList({"n/a", "n/a", "n/a"}));
        // The status text carries a leading space and a closing backslash around the folder's
        // Windows path.
        QCOMPARE(form.StatusPanel->Text(), " " + QString::fromStdString(catalog::GetBackupFolder()) + "\\");
        QVERIFY(!form.Details->ShowsEncryptedMark());
    }

    // Beside the Windows path, the status line tells where the folder lies on
    // this machine, and either path can be copied from its context menu.
    void statusLineShowsAndCopiesTheFoldersPathOnThisMachine() {
        app::TMainForm form;
        form.show();
        // canonical resolves links, so the path expected is where the folder really lies. It
        // throws if the folder does not exist.
        const QString host = QString::fromStdString(fs::canonical(archives).string());
        QCOMPARE(form.StatusPanel->HostPath(), host);
        QVERIFY(form.StatusPanel->ShownText().contains(host));
        QVERIFY(form.StatusPanel->ShownText().startsWith(form.StatusPanel->Text()));
        QCOMPARE(form.StatusPanel->contextMenuPolicy(), Qt::ActionsContextMenu);
        // Found by object name and triggered directly; the context menu need not be opened.
        form.StatusPanel->findChild<QAction*>("CopyHostPathAction")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), host);
        form.StatusPanel->findChild<QAction*>("CopyWindowsPathAction")->trigger();
        // The copied path keeps the closing backslash but not the leading space of the status
        // text.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromStdString(catalog::GetBackupFolder()) + "\\");
    }

    void catalogueListsArchivesNewestFirst_data() {
        QTest::addColumn<QStringList>("files");  // written oldest first, a minute apart
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("left");  // what stays in the folder, sorted
        QTest::newRow("plain archive alone") << QStringList{"a.qvx"} << QStringList{"a.qvx"} << QStringList{"a.qvx"};
        // Showing the form deletes the plain archive from disk when an encrypted one of the same
        // name lies beside it; "left" has no a.qvx. The next row swaps the ages of the two, so the
        // result cannot depend on which is met first.
        QTest::newRow("plain beside its encrypted twin is removed")
            << QStringList{"a.pak", "a.qvx"} << QStringList{"a.pak"} << QStringList{"a.pak"};
        QTest::newRow("twin met first is removed too")
            << QStringList{"b.qvx", "b.pak"} << QStringList{"b.pak"} << QStringList{"b.pak"};
        // Files with capitals in the extension are neither listed nor deleted: x.QVX stays
        // although x.PAK is there.
        QTest::newRow("extensions compared with letter case")
            << QStringList{"x.QVX", "x.PAK", "y.Qvx", "z.qvx"} << QStringList{"z.qvx"}
            << QStringList{"x.PAK", "x.QVX", "y.Qvx", "z.qvx"};
        // c.PAK does not count as the encrypted twin, so c.qvx is both kept and listed.
        QTest::newRow("twins only by the exact name")
            << QStringList{"c.qvx", "c.PAK"} << QStringList{"c.qvx"} << QStringList{"c.PAK", "c.qvx"};
        // The name has to end in the extension: d.qvx.part and e.qvxx are passed over but left on
        // disk.
        QTest::newRow("other files and unfinished archives")
            << QStringList{"notes.txt", "d.qvx.part", "e.qvxx", "f.qvx"} << QStringList{"f.qvx"}
            << QStringList{"d.qvx.part", "e.qvxx", "f.qvx", "notes.txt"};
        // By file time the order would be 2, 1, 3 January, as the files are written in the order
        // 3, 1, 2. By the names it is 3, 2, 1.
        QTest::newRow("order by the time in the name, not by file time")
            << QStringList{"03-01-2026 10-00-00.qvx", "01-01-2026 10-00-00.pak", "02-01-2026 10-00-00.qvx"}
            << QStringList{"03-01-2026 10-00-00.qvx", "02-01-2026 10-00-00.qvx", "01-01-2026 10-00-00.pak"}
            << QStringList{"01-01-2026 10-00-00.pak", "02-01-2026 10-00-00.qvx", "03-01-2026 10-00-00.qvx"};
    }

    void catalogueListsArchivesNewestFirst() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, left);
        // File times rise with the index: the third file is 120 seconds newer than the first.
        for (int index = 0; index < files.size(); ++index)
            WriteArchive(files[index].toStdString(), 10, 1767261600 + 60 * index);
        // A directory named like an archive must not get a line; the comparison of the list would
        // show it.
        fs::create_directory(archives / "folder.qvx");

        app::TMainForm form;
        form.show();
        QCOMPARE(ListedFiles(form), listed);
        QStringList remaining;
        for (const auto& entry : fs::directory_iterator(archives))
            if (entry.is_regular_file())
                remaining.append(QString::fromStdString(entry.path().filename().string()));
        // A directory is read in no fixed order. Sorting puts capitals before small letters, and
        // "left" is written that way: x.PAK, x.QVX, y.Qvx.
        remaining.sort();
        QCOMPARE(remaining, left);
        QVERIFY(!form.TipPanel->isVisible());
        // The first line becomes current and selected without a click, so the details are filled
        // from the start.
        QCOMPARE(form.ListView->currentItem(), form.ListView->topLevelItem(0));
        QVERIFY(form.ListView->topLevelItem(0)->isSelected());
        QCOMPARE(form.Details->Value(0), listed.first());
        QCOMPARE(form.Details->ShowsEncryptedMark(), listed.first().endsWith(".pak"));
    }

    void linesShowTheNameDateAndSize_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("shown");
        // Taken from the locale in use, so the expected texts hold wherever the test runs: 1234567
        // is grouped as 1, 234, 567.
        const QString separator = QLocale().groupSeparator();
        QTest::newRow("empty") << qint64(0) << "0";
        QTest::newRow("thousand") << qint64(1000) << "1" + separator + "000";
        QTest::newRow("millions") << qint64(1234567) << "1" + separator + "234" + separator + "567";
    }

    void linesShowTheNameDateAndSize() {
        QFETCH(qint64, size);
        QFETCH(QString, shown);
        // The time in the name differs from the file time given here, so the date compared below
        // can come from the name alone.
        WriteArchive("15-12-2026 13-45-31.pak", size, 1767261600);

        app::TMainForm form;
        form.show();
        const QString date = platform::DateTimeText(QDateTime(QDate(2026, 12, 15), QTime(13, 45, 31)));
        QTreeWidgetItem* line = form.ListView->topLevelItem(0);
        QCOMPARE(line->text(0), date);
        QCOMPARE(line->text(1), shown);
        // A null icon has the cache key 0, so this asks that the line has an icon.
        QCOMPARE(line->icon(0).cacheKey() != 0, true);
        QCOMPARE(DetailValues(form), QStringList({"15-12-2026 13-45-31.pak", date, shown}));
        QVERIFY(form.Details->ShowsEncryptedMark());
    }

    void archivesOfOneTimeAreDeletedEachAlone() {
        // The names hold no time and the file times are equal, so nothing in them settles which
        // comes first. The test reads the order from the list instead of assuming one.
        WriteArchive("first.qvx", 1, 1767261600);
        WriteArchive("second.pak", 2, 1767261600);
        app::TMainForm form;
        ShowActive(form);
        QCOMPARE(form.ListView->topLevelItemCount(), 2);

        // Each line shows its own archive, whichever order equal times gave.
        const QString top = ListedFiles(form)[0];
        const QString bottom = ListedFiles(form)[1];
        QCOMPARE(form.Details->Value(0), top);
        // Moves to the second line, and the details have to follow it.
        QTest::keyClick(form.ListView, Qt::Key_Down);
        QCOMPARE(form.Details->Value(0), bottom);

        // Read before the deletion, since the line is gone afterwards and the question quotes its
        // caption.
        const QString bottomCaption = form.ListView->topLevelItem(1)->text(0);
        // No reply has been scripted, and the interaction then answers the question with consent.
        QTest::keyClick(form.ListView, Qt::Key_Delete);
        QCOMPARE(interaction.Messages(),
                 QStringList{"Confirm: Delete backup archive \"" + bottomCaption + "\" from your disk?"});
        QCOMPARE(interaction.messageKinds.at(0),
                 std::make_pair(platform::MessageIcon::Question, platform::MessageButtons::OkCancel));
        QVERIFY(!fs::exists(archives / bottom.toStdString()));
        QVERIFY(fs::exists(archives / top.toStdString()));
        // The line that remains is selected and shown, so a second Delete works without choosing
        // again.
        QCOMPARE(ListedFiles(form), QStringList{top});
        QVERIFY(form.ListView->topLevelItem(0)->isSelected());
        QCOMPARE(form.Details->Value(0), top);

        // Deleting the last archive leaves the tips and no details.
        QTest::keyClick(form.ListView, Qt::Key_Delete);
        QVERIFY(!fs::exists(archives / top.toStdString()));
        QCOMPARE(form.ListView->topLevelItemCount(), 0);
        QVERIFY(form.TipPanel->isVisible());
        QCOMPARE(DetailValues(form), QStringList({"n/a", "n/a", "n/a"}));
        // With the list empty the focus is still in it, so shortcuts keep working from the
        // keyboard.
        QVERIFY(form.ListView->hasFocus());
    }

    void deleteAsksFirstAndKeepsWhatIsNotConfirmed() {
        WriteArchive("15-12-2026 13-45-31.qvx", 1, 1767261600);
        app::TMainForm form;
        ShowActive(form);
        // Scripted before the click, as the question is asked and answered while the click is
        // handled.
        interaction.replies = {platform::mrCancel};
        QTest::mouseClick(form.findChild<QPushButton*>("DeleteBtn"), Qt::LeftButton);
        QCOMPARE(interaction.Messages(), QStringList{"Confirm: Delete backup archive \"" +
                                                     form.ListView->topLevelItem(0)->text(0) + "\" from your disk?"});
        QVERIFY(fs::exists(archives / "15-12-2026 13-45-31.qvx"));
        // A refusal leaves file, line and details as they were.
        QCOMPARE(form.ListView->topLevelItemCount(), 1);
        QCOMPARE(form.Details->Value(0), QString("15-12-2026 13-45-31.qvx"));
    }

    // The parts .002 and .003 belong to the .qvx of the same name: one line stands for the three
    // files, with 1000 + 2000 + 34 = 3034 bytes.
    void aCabinetSetIsListedOnceWithItsTotalSizeAndDeletedWhole() {
        WriteArchive("15-12-2026 13-45-31.qvx", 1000, 1767261600);
        WriteArchive("15-12-2026 13-45-31.qvx.002", 2000, 1767261600);
        WriteArchive("15-12-2026 13-45-31.qvx.003", 34, 1767261600);
        app::TMainForm form;
        ShowActive(form);
        QCOMPARE(ListedFiles(form), QStringList{"15-12-2026 13-45-31.qvx"});
        QCOMPARE(form.Details->Value(2), app::FormatByteCount(3034));
        QTest::keyClick(form.ListView, Qt::Key_Delete);
        QCOMPARE(form.ListView->topLevelItemCount(), 0);
        // The further parts go with the first; none may stay behind without a line of its own.
        QVERIFY(fs::is_empty(archives));
    }

    void archiveThatCannotBeDeletedLeavesTheListAllTheSame() {
        WriteArchive("kept.qvx", 1, 1767261600);
        QVERIFY(platform::SetHostFileAttributes(archives / "kept.qvx", platform::FILE_ATTRIBUTE_READONLY));
        app::TMainForm form;
        ShowActive(form);
        QTest::keyClick(form.ListView, Qt::Key_Delete);
        QCOMPARE(interaction.messages.size(), size_t(1));  // the question, no error after it
        // The line goes although the file stays, so an empty list does not mean that the file was
        // deleted.
        QCOMPARE(form.ListView->topLevelItemCount(), 0);
        QVERIFY(fs::exists(archives / "kept.qvx"));
    }

    // Goes through three states: no archive at all, one that is not selected, and one that is. The
    // first two have messages of their own, the third has none.
    void commandsNeedingAnArchiveRefuseWithoutOne() {
        app::TMainForm form;
        ShowActive(form);
        QTest::keyClick(form.ListView, Qt::Key_Delete);
        QCOMPARE(interaction.Messages(),
                 QStringList{"Information: Create at least one backup file using Backup button!"});
        QCOMPARE(interaction.messageKinds.at(0).first, platform::MessageIcon::Information);

        WriteArchive("a.qvx", 1, 1767261600);
        // The file was written after the form had read the folder, so the folder has to be read
        // again.
        form.RefreshCatalogue();
        // Current line and selection are separate in Qt, so both are cleared.
        form.ListView->setCurrentItem(nullptr);
        form.ListView->clearSelection();
        // Messages are compared as a whole list, so the earlier one has to go.
        interaction.messages.clear();
        // True means that the command must not go on; with a line selected the answer is false.
        QVERIFY(form.CheckSelection());
        QCOMPARE(interaction.Messages(), QStringList{"Information: Please, select backup archive first!"});
        QVERIFY(fs::exists(archives / "a.qvx"));

        form.ListView->setCurrentItem(form.ListView->topLevelItem(0));
        interaction.messages.clear();
        QVERIFY(!form.CheckSelection());
        QVERIFY(interaction.messages.empty());
    }

    void clickOnEmptySpaceKeepsTheSelection() {
        WriteArchive("a.qvx", 1, 1767261600);
        // Sixty seconds newer than a.qvx, so b.qvx heads the list and is the one selected on
        // showing.
        WriteArchive("b.qvx", 1, 1767261660);
        app::TMainForm form;
        ShowActive(form);
        // Five pixels above the lower edge, well below the two lines.
        const QPoint below(20, form.ListView->viewport()->height() - 5);
        QTest::mouseClick(form.ListView->viewport(), Qt::LeftButton, {}, below);
        // Tried repeatedly, so the selection may also come back after the click itself has been
        // handled.
        QTRY_COMPARE(form.ListView->selectedItems().size(), 1);
        QCOMPARE(form.SelectedArchive()->FileName, std::string("b.qvx"));
        QCOMPARE(form.Details->Value(0), QString("b.qvx"));

        // Opening the context menu selects the focused line again first.
        form.ListView->clearSelection();
        // Sent straight to the viewport as if the menu key had been pressed, with the selection
        // cleared just before.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(20, 5),
                                  form.ListView->viewport()->mapToGlobal(QPoint(20, 5)));
        QCoreApplication::sendEvent(form.ListView->viewport(), &menuKey);
        QCOMPARE(form.ListView->selectedItems().size(), 1);
        QVERIFY(form.PopupMenu->isVisible());
        // Closed here so that the open menu does not outlast the check.
        form.PopupMenu->hide();
    }

    // A plain archive whose backup could not save everything says so in the
    // details once its list is read; a complete one, or one that cannot be
    // read, says nothing.
    void incompleteArchiveIsMarkedInTheDetails() {
        testsupport::MakeIncompleteArchive(archives / "15-12-2026 13-45-31.qvx");
        // Filled with one repeated letter, so it cannot be read as an archive. By its name it is a
        // day older and takes the second line.
        WriteArchive("14-12-2026 13-45-31.qvx", 100, 1767261600);
        app::TMainForm form;
        // Attached before the form is shown, so an early signal is not missed.
        QSignalSpy shown(form.Details, &app::TDetailsView::ProblemsShown);
        form.show();
        // The list is read in the background, so the mark comes later than the line. Each wait has
        // a time limit, and its failure ends the loop.
        while (form.Details->IncompleteMark().isEmpty())
            QVERIFY(shown.wait());
        QCOMPARE(form.Details->IncompleteMark(), QString("Incomplete: 2 items were not saved"));
        QCOMPARE(form.Details->Value(0), QString("15-12-2026 13-45-31.qvx"));
        // Looks at the pixels too, so the mark has to be painted and not just stored.
        const QImage drawn = form.Details->viewport()->grab().toImage();
        const QRect thirdRow = form.Details->visualItemRect(form.Details->topLevelItem(2));
        int redPixels = 0;
        for (int y = thirdRow.top(); y <= thirdRow.bottom(); ++y)
            for (int x = drawn.width() / 2; x < drawn.width(); ++x) {
                const QColor colour = drawn.pixelColor(x, y);
                redPixels += colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
            }
        QVERIFY(redPixels > 0);

        shown.clear();
        form.ListView->setCurrentItem(form.ListView->topLevelItem(1));
        QCOMPARE(form.Details->Value(0), QString("14-12-2026 13-45-31.qvx"));
        // The mark of the previous archive must be gone at once, before the new one has been read;
        // after the signal it must still be empty.
        QVERIFY(form.Details->IncompleteMark().isEmpty());
        QVERIFY(shown.wait());
        QVERIFY(form.Details->IncompleteMark().isEmpty());

        // Back again: known, so shown at once.
        form.ListView->setCurrentItem(form.ListView->topLevelItem(0));
        // No wait here: the result of the first reading is remembered.
        QCOMPARE(form.Details->IncompleteMark(), QString("Incomplete: 2 items were not saved"));
    }

    void encryptedMarkIsDrawnBesideTheDetails_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("marked");
        QTest::newRow("encrypted") << "a.pak" << true;
        QTest::newRow("plain") << "a.qvx" << false;
        // The last extension decides, so ".pak" in the middle of a name brings no mark.
        QTest::newRow("encrypted in name only") << "a.pak.qvx" << false;
    }

    void encryptedMarkIsDrawnBesideTheDetails() {
        QFETCH(QString, file);
        QFETCH(bool, marked);
        WriteArchive(file.toStdString(), 1, 1767261600);
        app::TMainForm form;
        form.show();
        // The picture is examined instead of ShowsEncryptedMark, so this covers the drawing
        // itself.
        const QImage drawn = form.Details->viewport()->grab().toImage();
        // Red only where "[Encrypted]" stands: the right half, third row.
        int redPixels = 0;
        const QRect thirdRow = form.Details->visualItemRect(form.Details->topLevelItem(2));
        for (int y = thirdRow.top(); y <= thirdRow.bottom(); ++y)
            for (int x = drawn.width() / 2; x < drawn.width(); ++x) {
                const QColor colour = drawn.pixelColor(x, y);
                // Adds 1 for a clearly red pixel: (220, 20, 20) counts, while a pale edge such as
                // (255, 128, 128) does not, its green being over the limit.
                redPixels += colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
            }
        QCOMPARE(redPixels > 0, marked);
    }

    void shortcutsButtonsAndTipsRunTheirCommands_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("control");  // a button or a tip label clicked instead of the keys
        // "folder" stands for the backup folder, which the test replaces at run time; other
        // targets are compared as written.
        QTest::addColumn<QStringList>("opened");
        QTest::addColumn<QList<int>>("topics");
        // A typed empty list, so that the column gets a QStringList.
        const QStringList none;
        QTest::newRow("Explore F4") << QKeySequence(Qt::Key_F4) << "" << QStringList{"folder"} << QList<int>{};
        QTest::newRow("Explore button") << QKeySequence() << "ExploreBtn" << QStringList{"folder"} << QList<int>{};
        QTest::newRow("Home Ctrl+H") << QKeySequence(Qt::CTRL | Qt::Key_H) << ""
                                     << QStringList{"https://quorvex.example/backup"} << QList<int>{};
        QTest::newRow("Home button") << QKeySequence() << "HomeBtn" << QStringList{"https://quorvex.example/backup"}
                                     << QList<int>{};
        QTest::newRow("Software Ctrl+S") << QKeySequence(Qt::CTRL | Qt::Key_S) << ""
                                         << QStringList{"https://quorvex.example/"} << QList<int>{};
        QTest::newRow("Contact Ctrl+U") << QKeySequence(Qt::CTRL | Qt::Key_U) << ""
                                        << QStringList{"support@quorvex.example"} << QList<int>{};
        QTest::newRow("Help F1") << QKeySequence(Qt::Key_F1) << "" << none << QList<int>{4};
        QTest::newRow("Help button") << QKeySequence() << "HelpBtn" << none << QList<int>{4};
        QTest::newRow("Contents Ctrl+F1") << QKeySequence(Qt::CTRL | Qt::Key_F1) << "" << none << QList<int>{0};
        QTest::newRow("backup tip") << QKeySequence() << "Label1" << none << QList<int>{4};
        QTest::newRow("restore tip") << QKeySequence() << "Label2" << none << QList<int>{4};
        QTest::newRow("options tip") << QKeySequence() << "Label3" << none << QList<int>{6};
        QTest::newRow("help tip") << QKeySequence() << "Label4" << none << QList<int>{0};
    }

    void shortcutsButtonsAndTipsRunTheirCommands() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, control);
        QFETCH(QStringList, opened);
        QFETCH(QList<int>, topics);
        app::TMainForm form;
        ShowActive(form);
        // An empty control name means the row is about the keys. Otherwise the button or label of
        // that object name is clicked.
        if (control.isEmpty())
            QTest::keySequence(form.ListView, keys);
        else
            QTest::mouseClick(form.findChild<QWidget*>(control), Qt::LeftButton);

        QStringList openedTexts;
        // The real folder path is turned into the word used in the rows, so they need not know it.
        for (const std::string& target : interaction.opened)
            openedTexts.append(target == catalog::GetBackupFolder() ? QStringLiteral("folder")
                                                                    : QString::fromStdString(target));
        QCOMPARE(openedTexts, opened);
        QCOMPARE(QList<int>(interaction.helpTopics.begin(), interaction.helpTopics.end()), topics);
        // These commands work with an empty catalogue: none of them may ask for an archive first.
        QVERIFY(interaction.messages.empty());
    }

    void exitClosesTheWindow() {
        app::TMainForm form;
        ShowActive(form);
        // Sent to the list, which has the focus; the shortcut has to reach the window from there.
        QTest::keyClick(form.ListView, Qt::Key_X, Qt::AltModifier);
        QVERIFY(!form.isVisible());
        QVERIFY(interaction.messages.empty());
    }

    void menusHoldTheCommandsThisBuildHas() {
        // Not shown: menus, shortcuts and buttons have to be ready once the form is built.
        app::TMainForm form;
        const QList<QAction*> menus = form.menuBar()->actions();
        QCOMPARE(menus.size(), 3);
        QCOMPARE(menus[0]->text(), QString("File"));
        QCOMPARE(MenuTexts(menus[0]->menu()), QStringList({"Create Backup", "Restore from Backup", "-", "Delete",
                                                           "Explore", "-", "Options", "-", "Exit"}));
        QCOMPARE(menus[1]->text(), QString("Web"));
        QCOMPARE(MenuTexts(menus[1]->menu()), QStringList({"Program Website", "Software", "-", "Support"}));
        QCOMPARE(menus[2]->text(), QString("Help"));
        QCOMPARE(MenuTexts(menus[2]->menu()), QStringList({"Help Contents", "Help", "-", "About"}));
        QCOMPARE(MenuTexts(form.PopupMenu), QStringList({"Restore from Backup", "Delete", "-", "Explore"}));
        QCOMPARE(form.BackupAction->shortcut(), QKeySequence(Qt::Key_Insert));
        QCOMPARE(form.RestoreAction->shortcut(), QKeySequence(Qt::Key_Backspace));
        QCOMPARE(form.OptionsAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(form.DeleteAction->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(form.ExitAction->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
        QCOMPARE(form.AboutAction->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_B));
        // Found by object name, so renaming a button in the form breaks this loop and the clicks
        // in the tests above.
        for (const char* name : {"DeleteBtn", "ExploreBtn", "HomeBtn", "HelpBtn"}) {
            const QPushButton* button = form.findChild<QPushButton*>(name);
            QVERIFY(button);
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(!button->toolTip().isEmpty());
        }
    }

    void activationBringsItBackFromTheTaskBar() {
        app::TMainForm form;
        form.showMinimized();
        QVERIFY(form.isMinimized());
        // Has to undo the minimizing itself; the test does not call show again.
        form.Activate();
        QVERIFY(!form.isMinimized());
        QVERIFY(form.isVisible());
    }

private:
    // Writes size bytes of filler under the given name, enough for listing, adding up and deleting
    // but not for reading as an archive.
    void WriteArchive(const std::string& name, qint64 size, std::int64_t modified) {
        const fs::path file = archives / name;
        // The temporary stream is closed at the end of this statement, so no later write can
        // disturb the time set below.
        std::ofstream(file, std::ios::binary) << std::string(static_cast<size_t>(size), 'x');
        // Access time and modification time, both in whole seconds, so two files given the same
        // number are equal in age.
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        QCOMPARE(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }

    // Key presses and shortcuts need an active window, so tests that send them start here instead
    // of with show alone. A failed wait leaves this helper, not the test that called it.
    static void ShowActive(app::TMainForm& form) {
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }

    // Made anew by init and released by cleanup, so files written by one test are not seen by the
    // next.
    std::unique_ptr<testsupport::HandMadePrefix> prefix;
    fs::path folder;
    fs::path archives;
    ScriptedInteraction interaction;
};

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
