/*
 * Checks the modal warning that ShowCloseProgramsWarning puts up: its wording in two languages,
 * the answer it gives and where it sits. The call blocks until the warning closes, so
 * AnswerWarning queues the test's steps beforehand and they run inside the warning's own event
 * loop. Text and geometry are copied out by the steps and checked after the call has returned.
 */
#include "platform/forms/info_form.h"

#include "window_language.h"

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
    // Has to be queued before the blocking call below; a zero timer fires once the warning's event
    // loop turns.
    QTimer::singleShot(0, [steps] {
        auto* form = qobject_cast<platform::TInfoForm*>(QApplication::activeModalWidget());
        QVERIFY(form);
        steps(form);
        // Steps that merely read leave the warning up, and without this the call would not return.
        // Steps that closed it skip the reject.
        if (QApplication::activeModalWidget() == form)
            form->reject();
    });
    return platform::ShowCloseProgramsWarning(owner, operation);
}

}  // namespace

class InfoFormTest : public QObject {
    Q_OBJECT

private slots:
    void operationWordTakesEveryPlaceOfTheText_data() {
        QTest::addColumn<bool>("russian");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("beginning");
        QTest::newRow("English") << false << "restore"
                                 << "To carry out the restore operation properly, close";
        QTest::newRow("Russian") << true << "восстановления"
                                 << "Для правильного проведения операции восстановления необходимо";
    }

    void operationWordTakesEveryPlaceOfTheText() {
        QFETCH(bool, russian);
        QFETCH(QString, word);
        QFETCH(QString, beginning);
        // Null in the English row, so the check below tests russian before it follows the pointer.
        // Kept in a local so that it outlives the warning.
        const auto translations = russian ? RussianWindows() : nullptr;
        QVERIFY(!russian || translations->ProgramTranslated());
        QString text;
        AnswerWarning(nullptr, "restore", [&text](platform::TInfoForm* form) { text = form->Label2->text(); });
        // Both rows pass "restore"; the Russian one expects its own word in the same four places.
        QCOMPARE(text.count(word), 4);
        QVERIFY(!text.contains(QStringLiteral("%OPERATION%")));
        QVERIFY2(text.startsWith(beginning), qPrintable(text));
    }

    void goingOnAnswersTrue_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("Enter on the default button") << true;
        QTest::newRow("click on Next") << false;
    }

    void goingOnAnswersTrue() {
        QFETCH(bool, byKeyboard);
        const bool answer = AnswerWarning(nullptr, "backup", [byKeyboard](platform::TInfoForm* form) {
            QCOMPARE(form->Button1->text(), QStringLiteral("Next"));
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
            // heightForWidth is what the wrapped text needs at this width; a lower label would cut
            // it off.
            readable = form->Label2->height() >= form->Label2->heightForWidth(form->Label2->width());
        });
        QVERIFY(readable);
        // The two offsets are added: 25 across and 10 down make 35 and pass, 25 and 15 make 40 and
        // fail.
        QVERIFY((centre - wizard.frameGeometry().center()).manhattanLength() < 40);
    }
};

QTEST_MAIN(InfoFormTest)
#include "info_form_test.moc"
