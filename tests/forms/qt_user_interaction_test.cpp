/*
 * Exercises app::QtUserInteraction against real Qt message boxes and folder pickers. Its calls
 * block until the window closes, so a test first arms WhenBoxOpen or WhenPickerOpen and then makes
 * the call; the armed steps act from a timer inside the modal loop. What they see goes into locals
 * captured by reference, which stay valid because the test function is still waiting in the call.
 * Folder tests also build a hand-made prefix, since paths are translated between the host and the
 * prefix's drives.
 */
#include "app/forms/qt_user_interaction.h"
#include "app/program_info.h"
#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

// Runs steps on the first modal Dialog to open, looking for it at each turn
// of the event loop; one the steps leave open is rejected.
template <typename Dialog>
void WhenModalOpens(std::function<void(Dialog*)> steps) {
    // Made on the heap because it must outlive this function; it has no parent, so the deleteLater
    // below is what frees it.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, steps] {
        // A modal window of another type gives null too, so a wait for a message box keeps ticking
        // while a folder picker is active. folderNoDriveLeadsToIsRefused relies on this to nest
        // one wait inside another.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the steps run, because they may enter another event loop, where a ticking
        // timer would run them a second time. The timer is still emitting timeout here, hence
        // deleteLater and not delete.
        timer->stop();
        timer->deleteLater();
        steps(dialog);
        // The steps may have closed the dialog, so the pointer is only compared until it proves to
        // be the active window still.
        if (QApplication::activeModalWidget() == dialog)
            dialog->reject();
    });
    // Interval 0 fires once per turn of the event loop, so nothing happens until the code under
    // test enters its modal loop.
    timer->start(0);
}

void WhenBoxOpen(std::function<void(QMessageBox*)> steps) {
    WhenModalOpens<QMessageBox>(std::move(steps));
}

void WhenPickerOpen(std::function<void(QFileDialog*)> steps) {
    WhenModalOpens<QFileDialog>(std::move(steps));
}

// Types a folder into the open folder picker and confirms it with Enter.
void ChooseInPicker(QFileDialog* dialog, const std::filesystem::path& chosen) {
    // This is the object name of the edit in Qt's own file dialog. If it is not found, QVERIFY
    // leaves this function and WhenModalOpens rejects the picker, so the blocked call still
    // returns.
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameField);
    nameField->setText(QString::fromStdString(chosen.string()));
    QTest::keyClick(nameField, Qt::Key_Return);
}

// The text must match exactly, so a label with a mnemonic such as "&OK" is not found; the result
// is then null.
QPushButton* ButtonWithText(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

}  // namespace

class QtUserInteractionTest : public QObject {
    Q_OBJECT

private slots:
    void messageBoxes_data() {
        // The enums travel through the columns as int and are cast back in messageBoxes, which
        // saves registering them as meta types. The press column holds a button's text, or
        // "Escape" for the key.
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("shownIcon");
        using platform::MessageButtons;
        using platform::MessageIcon;
        QTest::newRow("information, OK") << int(MessageIcon::Information) << int(MessageButtons::Ok) << "OK"
                                         << platform::mrOk << int(QMessageBox::Information);
        // With OK as the only button, Escape counts as OK; in the last row, where Cancel exists,
        // it gives mrCancel.
        QTest::newRow("warning, Escape") << int(MessageIcon::Warning) << int(MessageButtons::Ok) << "Escape"
                                         << platform::mrOk << int(QMessageBox::Warning);
        QTest::newRow("error, OK") << int(MessageIcon::Error) << int(MessageButtons::Ok) << "OK" << platform::mrOk
                                   << int(QMessageBox::Critical);
        QTest::newRow("question, OK") << int(MessageIcon::Question) << int(MessageButtons::OkCancel) << "OK"
                                      << platform::mrOk << int(QMessageBox::Question);
        QTest::newRow("question, Cancel") << int(MessageIcon::Question) << int(MessageButtons::OkCancel) << "Cancel"
                                          << platform::mrCancel << int(QMessageBox::Question);
        QTest::newRow("question, Escape") << int(MessageIcon::Question) << int(MessageButtons::OkCancel) << "Escape"
                                          << platform::mrCancel << int(QMessageBox::Question);
    }

    void messageBoxes() {
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(QString, press);
        QFETCH(int, result);
        QFETCH(int, shownIcon);
        // Proves that a box opened at all: a ShowMessage that merely returned the right number
        // would skip the checks in the lambda and pass.
        bool seen = false;
        WhenBoxOpen([&](QMessageBox* box) {
            seen = true;
            QCOMPARE(box->windowTitle(), QString("Confirm"));
            QCOMPARE(box->text(), QString("Delete it?"));
            QCOMPARE(int(box->icon()), shownIcon);
            QCOMPARE(box->buttons().size(), buttons == int(platform::MessageButtons::OkCancel) ? 2 : 1);
            if (press == "Escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QTest::mouseClick(ButtonWithText(box, press), Qt::LeftButton);
        });
        app::QtUserInteraction interaction;
        QCOMPARE(interaction.ShowMessage("Delete it?", "Confirm", platform::MessageIcon(icon),
                                         platform::MessageButtons(buttons)),
                 result);
        QVERIFY(seen);
    }

    void aMessageWithDetailsOpensThemUnderAButtonOfTheirOwn() {
        bool seen = false;
        WhenBoxOpen([&](QMessageBox* box) {
            seen = true;
            QCOMPARE(box->windowTitle(), QString("Information"));
            QCOMPARE(box->text(), QString("Backup completed with problems"));
            QCOMPARE(int(box->icon()), int(QMessageBox::Warning));
            QCOMPARE(box->detailedText(), QString("C:\\a.doc: cannot be read\nC:\\b.doc: was gone\n"));
            bool detailsButton = false;
            // Qt adds the button that opens the details by itself and gives it ActionRole, while
            // OK has AcceptRole, so one button with ActionRole is proof enough.
            for (QAbstractButton* button : box->buttons())
                detailsButton = detailsButton || box->buttonRole(button) == QMessageBox::ActionRole;
            QVERIFY(detailsButton);
            QTest::mouseClick(ButtonWithText(box, "OK"), Qt::LeftButton);
        });
        app::QtUserInteraction interaction;
        interaction.ShowMessageWithDetails("Backup completed with problems",
                                           "C:\\a.doc: cannot be read\nC:\\b.doc: was gone\n", "Information",
                                           platform::MessageIcon::Warning);
        QVERIFY(seen);
    }

    void folderPickerAnswersThePathThePrefixSees_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("answer");
        QTest::newRow("on drive C:") << "prefix/drive_c/Data/Deep"
                                     << "C:\\Data\\Deep";
        // "Z:" is only a marker here: the host path depends on where the prefix is made, so the
        // test builds the full answer itself.
        QTest::newRow("outside the prefix's drives") << "outside/Backups"
                                                     << "Z:";
    }

    void folderPickerAnswersThePathThePrefixSees() {
        QFETCH(QString, chosen);
        QFETCH(QString, answer);
        testsupport::HandMadePrefix prefix;
        // Z: now reaches folders inside drive_c as well, so the first row also shows that C: wins
        // over Z: when both lead to the chosen folder.
        prefix.MapDevice("z:", "/");
        const std::filesystem::path chosenFolder = prefix.Folder() / chosen.toStdString();
        std::filesystem::create_directories(chosenFolder);
        // Gives C:\Start a real host folder for the picker to open in.
        std::filesystem::create_directories(prefix.DriveC() / "Start");

        QString startedAt;
        QString title;
        WhenPickerOpen([&](QFileDialog* dialog) {
            startedAt = dialog->directory().absolutePath();
            title = dialog->windowTitle();
            ChooseInPicker(dialog, chosenFolder);
        });
        app::QtUserInteraction interaction;
        const auto picked = interaction.BrowseForFolder(nullptr, "Pick one", "C:\\Start");
        // The starting folder is translated the other way, from C:\Start to the host's
        // drive_c/Start.
        QCOMPARE(startedAt, QString::fromStdString((prefix.DriveC() / "Start").string()));
        QCOMPARE(title, QString("Pick one"));
        QVERIFY(picked.has_value());
        // Z: is the whole host file system, so a folder outside the prefix's
        // other drives is Z: followed by its own host path.
        const QString expected =
            answer == "Z:" ? "Z:" + QString::fromStdString(chosenFolder.string()).replace('/', '\\') : answer;
        QCOMPARE(QString::fromStdString(*picked), expected);
    }

    void folderNoDriveLeadsToIsRefused() {
        testsupport::HandMadePrefix prefix;
        // Unlike in the test before, z: is not mapped here, so this folder has no path that the
        // prefix could name.
        const std::filesystem::path outside = prefix.Folder() / "outside";
        std::filesystem::create_directories(outside);
        QString shown;
        WhenPickerOpen([&](QFileDialog* dialog) {
            // Armed from within the picker's steps, before the choice is confirmed, because the
            // refusal box can open while ChooseInPicker is still sending its Enter key.
            WhenBoxOpen([&](QMessageBox* box) {
                shown = box->windowTitle() + ": " + box->text();
                box->accept();
            });
            ChooseInPicker(dialog, outside);
        });
        app::QtUserInteraction interaction;
        QVERIFY(!interaction.BrowseForFolder(nullptr, "Pick one", "").has_value());
        QVERIFY2(shown.startsWith("Error: ") && shown.contains(QString::fromStdString(outside.string())),
                 qPrintable(shown));
    }

    // Without a program to open them (no xdg-open on the path), the doors say
    // what to open by hand, in a text that can be selected and copied.
    void aDoorThatCannotOpenSaysWhatToOpenByHand_data() {
        // The said column is a part the message must contain, not all of it; for the folder it is
        // the tail of the host path, as what precedes /drive_c changes with each prefix.
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("said");
        QTest::newRow("folder") << "C:\\Backups"
                                << "/drive_c/Backups";
        QTest::newRow("web page") << "https://quorvex.example/backup"
                                  << "https://quorvex.example/backup";
        QTest::newRow("mail") << "support@quorvex.example"
                              << "Write to:\n\nsupport@quorvex.example";
    }

    void aDoorThatCannotOpenSaysWhatToOpenByHand() {
        QFETCH(QString, target);
        QFETCH(QString, said);
        testsupport::HandMadePrefix prefix;
        std::filesystem::create_directories(prefix.DriveC() / "Backups");
        const QByteArray path = qgetenv("PATH");
        // This folder is not created, so a search along PATH finds no program at all.
        qputenv("PATH", QByteArray::fromStdString((prefix.Folder() / "no programs").string()));
        QString shown;
        bool selectable = false;
        WhenBoxOpen([&](QMessageBox* box) {
            shown = box->windowTitle() + ": " + box->text();
            selectable = box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
            box->accept();
        });
        app::QtUserInteraction interaction;
        interaction.ShellOpen(target.toStdString());
        // Put back before the checks, because a failed QVERIFY returns at once and would leave the
        // later tests with the empty search path.
        qputenv("PATH", path);
        QVERIFY2(shown.startsWith("Information: ") && shown.contains(said), qPrintable(shown));
        QVERIFY(selectable);
    }

    void missingHelpFileIsAnError() {
        app::HelpFile = "/nonexistent/backup.qhc";
        QString shown;
        // The error box is modal too, so accepting it is what lets ShowHelpContents return; its
        // text is kept for the check afterwards.
        WhenBoxOpen([&](QMessageBox* box) {
            shown = box->windowTitle() + ": " + box->text();
            box->accept();
        });
        app::QtUserInteraction interaction;
        interaction.ShowHelpContents();
        QVERIFY2(shown.startsWith("Error: ") && shown.contains("/nonexistent/backup.qhc"), qPrintable(shown));
    }
};

QTEST_MAIN(QtUserInteractionTest)
#include "qt_user_interaction_test.moc"
