#include "app/forms/qt_user_interaction.h"
#include "app/forms/help_window.h"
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
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, steps] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        steps(dialog);
        if (QApplication::activeModalWidget() == dialog)
            dialog->reject();
    });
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
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nameField);
    nameField->setText(QString::fromStdString(chosen.string()));
    QTest::keyClick(nameField, Qt::Key_Return);
}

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
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QString>("press");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("shownIcon");
        using platform::MessageButtons;
        using platform::MessageIcon;
        QTest::newRow("information, OK") << int(MessageIcon::Information) << int(MessageButtons::Ok) << "OK"
                                         << platform::mrOk << int(QMessageBox::Information);
        QTest::newRow("warning, Escape") << int(MessageIcon::Warning) << int(MessageButtons::Ok) << "Escape"
                                         << platform::mrOk << int(QMessageBox::Warning);
        QTest::newRow("error, OK") << int(MessageIcon::Error) << int(MessageButtons::Ok) << "OK" << platform::mrOk
                                   << int(QMessageBox::Critical);
        QTest::newRow("question, OK") << int(MessageIcon::Question) << int(MessageButtons::OkCancel) << "OK"
                                      << platform::mrOk << int(QMessageBox::Question);
        QTest::newRow("question, Cancel") << int(MessageIcon::Question) << int(MessageButtons::OkCancel) << "Отмена"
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

    void helpOpensAtTheTopicsAnchor_data() {
        QTest::addColumn<int>("topic");
        for (int topic : {1, 4, 6, 7, 8})
            QTest::addRow("topic %d", topic) << topic;
    }

    void helpOpensAtTheTopicsAnchor() {
        QFETCH(int, topic);
        const char* buildFolder = std::getenv("QVX_BUILD_DIR");
        QVERIFY(buildFolder);
        app::HelpFile = std::filesystem::path(buildFolder) / "backup.html";

        app::THelpWindow window(nullptr);
        QVERIFY(window.ShowTopic(app::HelpFile, topic));
        QCOMPARE(window.source().fragment(), QString("topic-%1").arg(topic));
        QVERIFY(window.document()->toHtml().contains(QString("name=\"topic-%1\"").arg(topic)));
        QVERIFY(!window.windowTitle().isEmpty());
        window.close();
    }

    void folderPickerAnswersThePathThePrefixSees_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("answer");
        QTest::newRow("on drive C:") << "prefix/drive_c/Data/Deep"
                                     << "C:\\Data\\Deep";
        QTest::newRow("outside the prefix's drives") << "outside/Backups"
                                                     << "Z:";
    }

    void folderPickerAnswersThePathThePrefixSees() {
        QFETCH(QString, chosen);
        QFETCH(QString, answer);
        testsupport::HandMadePrefix prefix;
        prefix.MapDevice("z:", "/");
        const std::filesystem::path chosenFolder = prefix.Folder() / chosen.toStdString();
        std::filesystem::create_directories(chosenFolder);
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
        const std::filesystem::path outside = prefix.Folder() / "outside";
        std::filesystem::create_directories(outside);
        QString shown;
        WhenPickerOpen([&](QFileDialog* dialog) {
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

    void missingHelpFileIsAnError() {
        app::HelpFile = "/nonexistent/backup.html";
        QString shown;
        WhenBoxOpen([&](QMessageBox* box) {
            shown = box->windowTitle() + ": " + box->text();
            box->accept();
        });
        app::QtUserInteraction interaction;
        interaction.ShowHelpContents();
        QVERIFY2(shown.startsWith("Error: ") && shown.contains("/nonexistent/backup.html"), qPrintable(shown));
    }
};

QTEST_MAIN(QtUserInteractionTest)
#include "qt_user_interaction_test.moc"
