/*
 * Opens the About box as the program does and works it with keys and clicks. ShowAboutBox doesn't
 * return until the box is closed, so WithAboutBox queues a test's steps on a timer that fires
 * inside the box's own event loop. The box shows the global ProgramInfo, which init refills before
 * each test, and a ScriptedInteraction records the links and help topics it would have opened.
 */
#include "app/forms/about_box.h"
#include "app/forms/click_label.h"
#include "app/program_info.h"
#include "platform/forms/picture_box.h"
#include "sample_program_info.h"
#include "scripted_interaction.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs Steps on the About box once it is up; it must be closed by then.
void WithAboutBox(const std::function<void(app::TAboutBox*)>& steps) {
    // A failed check leaves just the function it stands in, here the timer's lambda. This flag
    // carries the news out: it stays false if the steps were never reached.
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<app::TAboutBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QVERIFY(QTest::qWaitForWindowActive(box));
        steps(box);
        ran = true;
        // A box still open here would keep ShowAboutBox waiting, so it is closed before the
        // failure is reported.
        if (QApplication::activeModalWidget() == box) {
            box->reject();
            QFAIL("the About box stayed open");
        }
    });
    app::ShowAboutBox();
    QVERIFY(ran);
}

}  // namespace

class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        app::ProgramInfo = testsupport::SampleProgramInfo();
        app::ProgramInfo.VERSIONDATE = "15 December 2026";
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
    }

    void cleanup() { platform::SetInteraction(nullptr); }

    void showsTheProgramInformation() {
        WithAboutBox([](app::TAboutBox* box) {
            QCOMPARE(box->windowTitle(), QString("About"));
            QCOMPARE(box->Title->text(), QString("Quorvex Backup"));
            QCOMPARE(box->Version->text(), QString("Version : 1.0.0"));
            QCOMPARE(box->VersionDate->text(), QString("15 December 2026"));
            QCOMPARE(box->Email->text(), QString("support@quorvex.example"));
            QCOMPARE(box->Home->text(), QString("https://quorvex.example/backup"));
            QCOMPARE(box->Home->toolTip(), QString("Click here"));
            // The picture sits in the middle of its frame.
            QCOMPARE(box->Image1->pos(), QPoint((73 - 32) / 2, (73 - 32) / 2));
            QTest::keyClick(box, Qt::Key_Return);
        });
    }

    // The Email label may hold a mail address, which gets "mailto:" in front, or a web address,
    // which is opened unchanged.
    void linksOpenMailOrWebPages_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("opened");
        QTest::newRow("mail address") << "support@quorvex.example"
                                      << "Email"
                                      << "mailto:support@quorvex.example";
        QTest::newRow("support page") << "https://quorvex.example/help"
                                      << "Email"
                                      << "https://quorvex.example/help";
        QTest::newRow("home page") << ""
                                   << "Home"
                                   << "https://quorvex.example/backup";
    }

    void linksOpenMailOrWebPages() {
        QFETCH(QString, email);
        QFETCH(QString, link);
        QFETCH(QString, opened);
        // Has to be set before the box opens, since that is when its labels are filled.
        app::ProgramInfo.EMAIL = email.toStdString();
        WithAboutBox([&link](app::TAboutBox* box) {
            // The label is looked up by its object name, "Email" or "Home", as given in the data
            // row.
            QTest::mouseClick(box->findChild<app::TClickLabel*>(link), Qt::LeftButton);
            QTest::mouseClick(box->Button1, Qt::LeftButton);
        });
        // Comparing the whole list also catches a link opened twice.
        QCOMPARE(interaction.opened, std::vector<std::string>{opened.toStdString()});
    }

    void longLinkWidensTheBox() {
        // Makes an address of 144 characters. The box must grow until the right edges of both
        // labels lie inside it.
        app::ProgramInfo.PROGPAGE = "https://quorvex.example/" + std::string(120, 'x');
        WithAboutBox([](app::TAboutBox* box) {
            QVERIFY(box->Home->geometry().right() < box->width());
            QVERIFY(box->Email->geometry().right() < box->width());
            QTest::keyClick(box, Qt::Key_Escape);
        });
    }

    void helpKeyOpensTheAboutTopic() {
        WithAboutBox([](app::TAboutBox* box) {
            QTest::keyClick(box, Qt::Key_F1);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(interaction.helpTopics, std::vector<int>{1});
    }

private:
    // The platform code holds a pointer to this member, so cleanup withdraws it after each test.
    ScriptedInteraction interaction;
};

QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
