/*
 * Drives the modal password prompts from inside their own event loops. RunPasswordDialog and
 * RunNewPasswordDialog block until the prompt closes, so a test first queues its key presses and
 * checks with WhenOpen and then makes the call; the queued steps run while that call waits. What
 * the prompt left in the password string is checked once the call is back. Error messages go to a
 * RecordingInteraction shared by the tests, so a refusal can be checked without a second window on
 * the screen.
 */
#include "settings/forms/password_dialog.h"
#include "platform/user_interaction.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <vector>

namespace {

// Answers message boxes in place of a person and remembers what they said.
class RecordingInteraction : public platform::UserInteraction {
public:
    struct Message {
        std::string text;
        std::string title;
        platform::MessageIcon icon;
    };
    std::vector<Message> messages;

    // Returns at once without opening a window, so the prompt stays the active modal widget and
    // the steps can go on after a refusal.
    int ShowMessage(const std::string& text, const std::string& title, platform::MessageIcon icon,
                    platform::MessageButtons) override {
        messages.push_back({text, title, icon});
        return platform::mrOk;
    }
    // The details are dropped; a recorded message holds only text, title and icon.
    void ShowMessageWithDetails(const std::string& text, const std::string&, const std::string& title,
                                platform::MessageIcon icon) override {
        messages.push_back({text, title, icon});
    }
    bool InputPassword(QObject*, std::string&) override { return false; }
    bool InputNewPassword(QObject*, std::string&) override { return false; }
    std::optional<std::string> BrowseForFolder(QObject*, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void ShellOpen(const std::string&) override {}
    void ShowHelpTopic(int) override {}
    void ShowHelpContents() override {}
};

// Null when no modal window is open and also when the active one is not a QDialog; RunSteps and
// WhenOpen both test for that.
QDialog* OpenDialog() {
    return qobject_cast<QDialog*>(QApplication::activeModalWidget());
}

// findChildren promises no visual order, so the edits are sorted by height on the dialog: index 0
// is the upper field, index 1 the one below. y() is relative to the parent widget, so the order
// holds only while the edits share one parent.
std::vector<QLineEdit*> Fields(QDialog* dialog) {
    std::vector<QLineEdit*> fields;
    for (QLineEdit* field : dialog->findChildren<QLineEdit*>())
        fields.push_back(field);
    std::sort(fields.begin(), fields.end(), [](QLineEdit* a, QLineEdit* b) { return a->y() < b->y(); });
    return fields;
}

// QVERIFY returns from the function it stands in, so a missing dialog ends only this call and
// WhenOpen still reaches its clean-up. A check that fails inside steps likewise leaves only the
// lambda.
void RunSteps(const std::function<void(QDialog*)>& steps) {
    QDialog* dialog = OpenDialog();
    QVERIFY(dialog);
    steps(dialog);
}

// Runs steps against the prompt once it is open and modal; a prompt a failed
// step leaves open is cancelled so the test goes on.
void WhenOpen(std::function<void(QDialog*)> steps) {
    // A zero timeout fires on the next turn of an event loop, which is the prompt's own loop as
    // long as WhenOpen is called just before the prompt is run. steps is copied into the lambda
    // because this function has returned by then.
    QTimer::singleShot(0, [steps] {
        RunSteps(steps);
        // Looked up afresh: after steps that closed the prompt there is no active modal dialog,
        // and nothing is rejected.
        if (QDialog* leftOpen = OpenDialog())
            leftOpen->reject();
    });
}

}  // namespace

class PasswordDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so a message count checked in
    // a test belongs to that row alone.
    void init() {
        interaction.messages.clear();
        platform::SetInteraction(&interaction);
    }

    void passwordPromptReturnsWhatWasTyped() {
        std::string password = "start";
        WhenOpen([](QDialog* dialog) {
            QCOMPARE(dialog->windowTitle(), QString("Password"));
            const auto fields = Fields(dialog);
            QCOMPARE(fields.size(), std::size_t{1});
            QCOMPARE(fields[0]->selectedText(), QString("start"));
            QCOMPARE(fields[0]->echoMode(), QLineEdit::Password);
            // In Password echo mode the masking character comes from the style, so the hint is
            // asked with the field itself as the widget; a style set on that field would otherwise
            // be missed.
            QCOMPARE(fields[0]->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, fields[0]),
                     int('*'));
            QTest::keyClicks(fields[0], "Typed Secret");  // replaces the selected starting text
            QTest::keyClick(fields[0], Qt::Key_Return);
        });
        // password is both input and output: it goes in as the preset text and comes back as the
        // typed one.
        QVERIFY(settings::RunPasswordDialog(nullptr, password));
        QCOMPARE(password, std::string("Typed Secret"));
    }

    void passwordPromptCancelKeepsTheText_data() {
        // Selects the way out: 0 presses Escape, 1 clicks Cancel, any other value closes the
        // window.
        QTest::addColumn<int>("way");
        QTest::newRow("Escape") << 0;
        QTest::newRow("Cancel button") << 1;
        QTest::newRow("window closed") << 2;
    }

    void passwordPromptCancelKeepsTheText() {
        QFETCH(int, way);
        std::string password = "kept";
        WhenOpen([way](QDialog* dialog) {
            // Typed first so that the field differs from "kept"; a prompt that copied its field
            // back on cancel would leave "other" in password.
            QTest::keyClicks(Fields(dialog)[0], "other");
            if (way == 0)
                QTest::keyClick(dialog, Qt::Key_Escape);
            else if (way == 1)
                QTest::mouseClick(dialog->findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
            else
                dialog->close();
        });
        QVERIFY(!settings::RunPasswordDialog(nullptr, password));
        QCOMPARE(password, std::string("kept"));
    }

    // Both fields start with the current password, so they already match and OK passes without any
    // typing.
    void newPasswordAcceptedAtOnceUnchanged() {
        std::string password = "Current";
        WhenOpen([](QDialog* dialog) {
            const auto fields = Fields(dialog);
            QCOMPARE(fields.size(), std::size_t{2});
            QCOMPARE(fields[0]->text(), QString("Current"));
            QCOMPARE(fields[1]->text(), QString("Current"));
            QTest::mouseClick(dialog->findChild<QPushButton*>("OkButton"), Qt::LeftButton);
        });
        QVERIFY(settings::RunNewPasswordDialog(nullptr, password));
        QCOMPARE(password, std::string("Current"));
        QVERIFY(interaction.messages.empty());
    }

    // The rows differ by one last letter, by case alone and by an empty second field, so a
    // comparison that ignores case or skips empty fields would fail here.
    void newPasswordMismatchIsRefused_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("different") << "abc"
                                   << "abd";
        QTest::newRow("letter case") << "Secret"
                                     << "secret";
        QTest::newRow("one empty") << "abc"
                                   << "";
    }

    void newPasswordMismatchIsRefused() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        std::string password = "old";
        WhenOpen([this, first, second](QDialog* dialog) {
            auto fields = Fields(dialog);
            // The preset "old" is removed from both fields so that they hold exactly the row's
            // texts; in the "one empty" row the second field then stays empty.
            fields[0]->clear();
            fields[1]->clear();
            QTest::keyClicks(fields[0], first);
            QTest::keyClicks(fields[1], second);
            QTest::keyClick(fields[1], Qt::Key_Return);

            // keyClick delivers the key before it returns, so the refusal is already over here.
            // The prompt must still be open, with one message recorded, both fields emptied and
            // the focus back on the first.
            QVERIFY(dialog->isVisible());
            QCOMPARE(interaction.messages.size(), std::size_t{1});
            QCOMPARE(interaction.messages[0].text, std::string("Invalid password!"));
            QCOMPARE(interaction.messages[0].title, std::string("Error"));
            QVERIFY(interaction.messages[0].icon == platform::MessageIcon::Error);
            QVERIFY(fields[0]->text().isEmpty());
            QVERIFY(fields[1]->text().isEmpty());
            QCOMPARE(dialog->focusWidget(), fields[0]);

            // A second, matching try in the same prompt shows that a refusal does not end it; this
            // Return is what lets the call below come back with true.
            QTest::keyClicks(fields[0], "agreed");
            QTest::keyClicks(fields[1], "agreed");
            QTest::keyClick(fields[1], Qt::Key_Return);
        });
        QVERIFY(settings::RunNewPasswordDialog(nullptr, password));
        QCOMPARE(password, std::string("agreed"));
    }

    // Two empty texts count as a match, so the password becomes the empty string and no message
    // appears.
    void newPasswordBothEmptiedIsAccepted() {
        std::string password = "old";
        WhenOpen([](QDialog* dialog) {
            for (QLineEdit* field : Fields(dialog))
                QTest::keyClick(field, Qt::Key_Delete);  // the starting text is selected
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        QVERIFY(settings::RunNewPasswordDialog(nullptr, password));
        QCOMPARE(password, std::string());
        QVERIFY(interaction.messages.empty());
    }

    // The first field no longer equals the second, which OK would refuse; Escape leaves without
    // the comparison, so nothing is recorded.
    void newPasswordCancelIsNeverChecked() {
        std::string password = "old";
        WhenOpen([](QDialog* dialog) {
            QTest::keyClicks(Fields(dialog)[0], "x");
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QVERIFY(!settings::RunNewPasswordDialog(nullptr, password));
        QCOMPARE(password, std::string("old"));
        QVERIFY(interaction.messages.empty());
    }

    void fieldsHoldAtMost255Characters() {
        std::string password;
        WhenOpen([](QDialog* dialog) {
            for (QLineEdit* field : Fields(dialog)) {
                // One character past the limit: 256 are typed, the last is dropped and 255 remain.
                // Both fields must cut at the same length, or the Return below would find them
                // different.
                QTest::keyClicks(field, QString(256, QChar('k')));
                QCOMPARE(field->text().size(), 255);
            }
            QTest::keyClick(dialog, Qt::Key_Return);
        });
        QVERIFY(settings::RunNewPasswordDialog(nullptr, password));
        QCOMPARE(password, std::string(255, 'k'));
    }

    // Expected sizes are dialog units scaled by the dialog's own font, so they hold for whatever
    // font is in use; only the gaps of 15 and 13 are plain pixels.
    void laidOutInDialogUnits() {
        std::string password;
        WhenOpen([](QDialog* dialog) {
            const settings::DialogUnits units = settings::MeasureDialogUnits(dialog->font());
            QVERIFY(units.x > 0 && units.y > 0);
            QCOMPARE(dialog->width(), units.Across(180));
            const auto fields = Fields(dialog);
            auto* ok = dialog->findChild<QPushButton*>("OkButton");
            auto* cancel = dialog->findChild<QPushButton*>("CancelButton");
            QCOMPARE(fields[0]->x(), units.Across(8));
            QCOMPARE(fields[0]->width(), units.Across(164));
            // QRect::bottom() is y + height - 1, so + 1 gives the first row below the field. A
            // field at y 40 with height 20 has bottom 59, which puts the button's top at 59 + 1 +
            // 15 = 75.
            QCOMPARE(ok->geometry(), QRect(units.Across(38), fields[1]->geometry().bottom() + 1 + 15, units.Across(50),
                                           units.Down(14)));
            QCOMPARE(cancel->x(), units.Across(92));
            QCOMPARE(cancel->y(), ok->y());
            QCOMPARE(dialog->height(), cancel->geometry().bottom() + 1 + 13);
            QCOMPARE(cancel->text(), QString("Cancel"));
            QVERIFY(ok->isDefault());

            // With the application as owner the prompt is centred on the screen.
            const QPoint screenCentre = dialog->screen()->availableGeometry().center();
            // The horizontal and vertical distances together may be two pixels, which leaves room
            // for centres rounded to whole pixels.
            QVERIFY((dialog->frameGeometry().center() - screenCentre).manhattanLength() <= 2);
            dialog->reject();
        });
        settings::RunNewPasswordDialog(nullptr, password);
    }

private:
    // Registered by address in init; as a member it lives as long as the test object.
    RecordingInteraction interaction;
};

QTEST_MAIN(PasswordDialogTest)
#include "password_dialog_test.moc"
