#include "platform/forms/info_form.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs Steps on the warning once it is up, then shows it over Owner and
// returns what the user's answer gave.
bool AnswerWarning(QWidget* owner, const std::string& operation,
                   const std::function<void(platform::TInfoForm*)>& steps) {
    QTimer::singleShot(0, [steps] {
        auto* form = qobject_cast<platform::TInfoForm*>(QApplication::activeModalWidget());
        QVERIFY(form);
        steps(form);
        if (QApplication::activeModalWidget() == form)
            form->reject();
    });
    return platform::ShowCloseProgramsWarning(owner, operation);
}

}  // namespace

class InfoFormTest : public QObject {
    Q_OBJECT

private slots:
    void operationWordTakesEveryPlaceOfTheText() {
        QString text;
        AnswerWarning(nullptr, "restore", [&text](platform::TInfoForm* form) { text = form->Label2->text(); });
        QCOMPARE(text.count(QStringLiteral("restore")), 4);
        QVERIFY(!text.contains(QStringLiteral("%OPERATION%")));
        QVERIFY(text.startsWith(QStringLiteral("Для правильного проведения операции restore необходимо")));
    }

    void goingOnAnswersTrue_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("Enter on the default button") << true;
        QTest::newRow("click on Далее") << false;
    }

    void goingOnAnswersTrue() {
        QFETCH(bool, byKeyboard);
        const bool answer = AnswerWarning(nullptr, "backup", [byKeyboard](platform::TInfoForm* form) {
            QCOMPARE(form->Button1->text(), QStringLiteral("Далее"));
            if (byKeyboard)
                QTest::keyClick(form, Qt::Key_Return);
            else
                QTest::mouseClick(form->Button1, Qt::LeftButton);
        });
        QVERIFY(answer);
    }

    void closingOtherwiseAnswersFalse_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("close box") << false;
        QTest::newRow("Escape") << true;
    }

    void closingOtherwiseAnswersFalse() {
        QFETCH(bool, byEscape);
        const bool answer = AnswerWarning(nullptr, "backup", [byEscape](platform::TInfoForm* form) {
            if (byEscape)
                QTest::keyClick(form, Qt::Key_Escape);
            else
                form->close();
        });
        QVERIFY(!answer);
    }

    void sitsOverTheWindowThatAsks() {
        QWidget wizard;
        wizard.setGeometry(0, 0, 800, 320);
        wizard.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wizard));
        QPoint centre;
        bool readable = false;
        AnswerWarning(&wizard, "backup", [&](platform::TInfoForm* form) {
            centre = form->frameGeometry().center();
            readable = form->Label2->height() >= form->Label2->heightForWidth(form->Label2->width());
        });
        QVERIFY(readable);
        QVERIFY((centre - wizard.frameGeometry().center()).manhattanLength() < 40);
    }
};

QTEST_MAIN(InfoFormTest)
#include "info_form_test.moc"
