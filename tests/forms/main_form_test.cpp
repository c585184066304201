#include "app/forms/main_form.h"
#include "app/program_info.h"

#include <QLabel>
#include <QtTest>

class MainFormTest : public QObject {
    Q_OBJECT

private slots:
    void captionAndTitleFromProgramInformation_data()
    {
        QTest::addColumn<QString>("progName");
        QTest::addColumn<QString>("longName");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("title");
        QTest::newRow("shipped") << "Quorvex Backup" << "Quorvex Backup for Outlook Express" << "1.0.0"
                                 << "Quorvex Backup for Outlook Express v1.0.0";
        QTest::newRow("no program information file") << "" << "" << "" << " v";
    }

    void captionAndTitleFromProgramInformation()
    {
        QFETCH(QString, progName);
        QFETCH(QString, longName);
        QFETCH(QString, version);
        QFETCH(QString, title);
        app::ProgramInfo = {};
        app::ProgramInfo.PROGNAME = progName.toStdString();
        app::ProgramInfo.LONGNAME = longName.toStdString();
        app::ProgramInfo.VERSION = version.toStdString();
        app::ApplicationTitle = app::ProgramInfo.PROGNAME;

        app::TMainForm form;
        form.show();
        QCOMPARE(form.windowTitle(), progName);
        QCOMPARE(form.TitleLabel->text(), title);
        QVERIFY(form.TitleLabel->geometry().bottom() < form.TitlePanel->height());
    }

    void activationBringsItBackFromTheTaskBar()
    {
        app::TMainForm form;
        form.showMinimized();
        QVERIFY(form.isMinimized());
        form.Activate();
        QVERIFY(!form.isMinimized());
        QVERIFY(form.isVisible());
    }
};

QTEST_MAIN(MainFormTest)
#include "main_form_test.moc"
