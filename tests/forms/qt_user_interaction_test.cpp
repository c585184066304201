#include "app/forms/help_window.h"
#include "app/forms/qt_user_interaction.h"
#include "app/program_info.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

void WhenBoxOpen(std::function<void(QMessageBox*)> steps)
{
    QTimer::singleShot(0, [steps] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        steps(box);
        if (QApplication::activeModalWidget() == box)
            box->reject();
    });
}

QPushButton* ButtonWithText(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text)
            return qobject_cast<QPushButton*>(button);
    return nullptr;
}

}  // namespace

class QtUserInteractionTest : public QObject {
    Q_OBJECT

private slots:
    void messageBoxes_data()
    {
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

    void messageBoxes()
    {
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

    void helpOpensAtTheTopicsAnchor_data()
    {
        QTest::addColumn<int>("topic");
        for (int topic : {1, 4, 6, 7, 8})
            QTest::addRow("topic %d", topic) << topic;
    }

    void helpOpensAtTheTopicsAnchor()
    {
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

    void missingHelpFileIsAnError()
    {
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
