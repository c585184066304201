#include "settings/forms/options_form.h"
#include "app/startup.h"
#include "catalog/backup_folder.h"
#include "mailenv/user_profiles.h"
#include "platform/wine_prefix.h"
#include "scripted_interaction.h"
#include "settings/missing_password.h"
#include "settings/options.h"
#include "support/hand_made_prefix.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

std::vector<QRadioButton*> RadioButtons(const settings::TOptionsForm& form) {
    return {form.PasswordProtect1, form.PasswordProtect, form.Encrypt1, form.Encrypt, form.Decrypt1, form.Decrypt};
}

void Click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Replaces the field's text key by key; a letter beyond Latin-1 goes as the
// text of its key press, as a keyboard layout sends it.
void TypeInto(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    for (const QChar letter : text) {
        if (letter.unicode() < 0x80)
            QTest::keyClick(field, letter.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(letter), Qt::NoModifier);
    }
}

}  // namespace

class OptionsFormTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        prefix = std::make_unique<testsupport::HandMadePrefix>();
        folder = prefix->Folder();
        mailenv::Users().Refresh();
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        settings::SetOptionsFileName(folder / "backup.opt");
        settings::Options = {};
        catalog::SetBackupRoot("");
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
    }

    void cleanup() {
        platform::SetInteraction(nullptr);
        settings::Options = {};
        prefix.reset();
    }

    void showsTheStoredOptions_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("switches");
        QTest::addColumn<QString>("folder");
        QTest::newRow("nothing set") << "" << false << "";
        QTest::newRow("password, switches and folder") << "pw1" << true << "C:\\Data";
        QTest::newRow("switches without a password") << "" << true << "  ";
    }

    void showsTheStoredOptions() {
        QFETCH(QString, password);
        QFETCH(bool, switches);
        QFETCH(QString, folder);
        settings::Options.Password = password.toStdString();
        settings::Options.PasswordProtect = settings::Options.EncryptBackups = settings::Options.RememberPassword =
            switches;
        settings::Options.BackupFolder = folder.toStdString();

        settings::TOptionsForm form;
        ShowDialog(form, [&] {
            QCOMPARE(form.windowTitle(), QString("Options"));
            QCOMPARE(form.Password->text(), password);
            QCOMPARE(form.Password->displayText(), QString(password.size(), '*'));
            QVERIFY(!form.Password->isEnabled());
            QVERIFY(form.Password->isReadOnly());
            for (QRadioButton* button : RadioButtons(form))
                QCOMPARE(button->isEnabled(), !password.isEmpty());
            QCOMPARE(form.PasswordProtect->isChecked(), switches);
            QCOMPARE(form.PasswordProtect1->isChecked(), !switches);
            QCOMPARE(form.Encrypt->isChecked(), switches);
            QCOMPARE(form.Encrypt1->isChecked(), !switches);
            QCOMPARE(form.Decrypt->isChecked(), switches);
            QCOMPARE(form.Decrypt1->isChecked(), !switches);
            QCOMPARE(form.FolderPath->text(), folder);
            const bool folderGiven = !folder.trimmed().isEmpty();
            QCOMPARE(form.Panel3->text(), folderGiven ? QString("Backups will be stored in the folder specified above")
                                                      : QString("Backups will be stored in user profile folders"));
            QCOMPARE(form.Panel3->font().bold(), !folderGiven);
            QVERIFY(form.Button1->isDefault());
        });
    }

    void encryptionControlsFollowThePassword() {
        settings::TOptionsForm form;
        const int result = ShowDialog(form, [&] {
            Click(form.Encrypt);
            QVERIFY2(form.Encrypt1->isChecked(), "a disabled choice cannot be made");

            interaction.newAnswer = "new one";
            Click(form.Button4);
            QCOMPARE(interaction.newPrompts, 1);
            QCOMPARE(interaction.lastPromptOwner, static_cast<QObject*>(&form));
            QCOMPARE(interaction.lastPromptStart, std::string());
            QCOMPARE(form.Password->text(), QString("new one"));
            for (QRadioButton* button : RadioButtons(form))
                QVERIFY(button->isEnabled());
            Click(form.Encrypt);
            Click(form.PasswordProtect);
            QVERIFY(form.Encrypt->isChecked() && !form.Encrypt1->isChecked());
            QVERIFY(form.Decrypt1->isChecked());

            interaction.newAnswer.reset();
            Click(form.Button4);
            QCOMPARE(interaction.lastPromptStart, std::string("new one"));
            QCOMPARE(form.Password->text(), QString("new one"));  // a cancelled prompt changes nothing
            QTest::keyClick(form.FolderPath, Qt::Key_Return);
        });
        QCOMPARE(result, platform::mrOk);
        QCOMPARE(settings::Options.Password, std::string("new one"));
        QVERIFY(settings::Options.PasswordProtect);
        QVERIFY(settings::Options.EncryptBackups);
        QVERIFY(!settings::Options.RememberPassword);

        settings::TOptions stored;
        QVERIFY(settings::LoadOptionsFrom(folder / "backup.opt", stored));
        QCOMPARE(stored.Password, std::string("new one"));
        QVERIFY(stored.PasswordProtect && stored.EncryptBackups && !stored.RememberPassword);
    }

    void changedPasswordThenCancelKeepsTheOld() {
        settings::Options.Password = "old";
        QVERIFY(settings::SaveOptions());
        settings::TOptionsForm form;
        const int result = ShowDialog(form, [&] {
            interaction.newAnswer = "new";
            Click(form.Button4);
            QCOMPARE(form.Password->text(), QString("new"));
            QTest::keyClick(&form, Qt::Key_Escape);
        });
        QCOMPARE(result, platform::mrCancel);
        QCOMPARE(settings::Options.Password, std::string("old"));
        settings::TOptions stored;
        QVERIFY(settings::LoadOptionsFrom(folder / "backup.opt", stored));
        QCOMPARE(stored.Password, std::string("old"));
    }

    void resetKeepsTheSwitchesAndStartUpAsksNothing() {
        settings::Options.Password = "pw";
        settings::Options.PasswordProtect = true;
        settings::Options.EncryptBackups = true;
        QVERIFY(settings::SaveOptions());
        settings::TOptionsForm form;
        const int result = ShowDialog(form, [&] {
            Click(form.Button5);
            QCOMPARE(form.Password->text(), QString());
            for (QRadioButton* button : RadioButtons(form))
                QVERIFY(!button->isEnabled());
            QVERIFY(form.PasswordProtect->isChecked());
            QVERIFY(form.Encrypt->isChecked());
            Click(form.Button1);
        });
        QCOMPARE(result, platform::mrOk);

        settings::TOptions stored;
        QVERIFY(settings::LoadOptionsFrom(folder / "backup.opt", stored));
        QCOMPARE(stored.Password, std::string());
        QVERIFY(stored.PasswordProtect);
        QVERIFY(stored.EncryptBackups);
        QVERIFY(!stored.RememberPassword);
        QCOMPARE(app::PasswordGate(stored), app::GateOutcome::Passed);
        QCOMPARE(interaction.prompts, 0);
        QVERIFY2(!settings::MissingPasswordMessage(stored), "a reset on purpose is no missing password");
    }

    void aPasswordThisAccountLacksStaysMissingUntilChosen_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("stillMissing");
        QTest::addColumn<QString>("password");
        QTest::newRow("only the folder changed") << "folder" << true << "";
        QTest::newRow("the password reset on purpose") << "reset" << false << "";
        QTest::newRow("a new password set") << "new" << false << "new";
    }

    void aPasswordThisAccountLacksStaysMissingUntilChosen() {
        QFETCH(QString, step);
        QFETCH(bool, stillMissing);
        QFETCH(QString, password);
        settings::TOptions elsewhere;
        elsewhere.EncryptBackups = true;
        elsewhere.Password = "set elsewhere";
        QVERIFY(settings::SaveOptionsTo(folder / "backup.opt", elsewhere));
        std::filesystem::remove(settings::PasswordStoreFor(folder / "backup.opt").RecordFile());
        QVERIFY(settings::LoadOptions());
        QVERIFY(settings::MissingPasswordMessage(settings::Options).has_value());

        std::filesystem::create_directory(folder / "prefix" / "drive_c" / "Data");
        settings::TOptionsForm form;
        const int result = ShowDialog(form, [&] {
            if (step == "folder")
                TypeInto(form.FolderPath, "C:\\Data");
            if (step == "reset")
                Click(form.Button5);
            if (step == "new") {
                interaction.newAnswer = "new";
                Click(form.Button4);
            }
            Click(form.Button1);
        });
        QCOMPARE(result, platform::mrOk);
        QCOMPARE(settings::MissingPasswordMessage(settings::Options).has_value(), stillMissing);
        settings::TOptions stored;
        QVERIFY(settings::LoadOptionsFrom(folder / "backup.opt", stored));
        QCOMPARE(settings::MissingPasswordMessage(stored).has_value(), stillMissing);
        QCOMPARE(QString::fromStdString(stored.Password), password);
        QVERIFY(stored.EncryptBackups);
    }

    void acceptedFolders_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("hostFolder");
        QTest::newRow("trailing backslashes") << "C:\\Data\\\\\\"
                                              << "C:\\Data"
                                              << "drive_c/Data";
        QTest::newRow("blanks around") << "  C:\\Data \t"
                                       << "C:\\Data"
                                       << "drive_c/Data";
        QTest::newRow("blanks only") << "   "
                                     << ""
                                     << "";
        QTest::newRow("no per-user folder possible") << "C:\\Blocked"
                                                     << "C:\\Blocked"
                                                     << "drive_c/Blocked";
    }

    void acceptedFolders() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, hostFolder);
        const std::filesystem::path driveC = folder / "prefix" / "drive_c";
        std::filesystem::create_directory(driveC / "Data");
        std::filesystem::create_directory(driveC / "Blocked");
        // A file where the per-user folder would go.
        std::ofstream(driveC / "Blocked" / mailenv::Users().Current().AccountName) << "in the way";

        settings::TOptionsForm form;
        const int result = ShowDialog(form, [&] {
            TypeInto(form.FolderPath, typed);
            Click(form.Button1);
        });
        QCOMPARE(result, platform::mrOk);
        QVERIFY2(interaction.messages.empty(), qPrintable(interaction.Messages().join('\n')));
        QCOMPARE(QString::fromStdString(settings::Options.BackupFolder), stored);
        settings::TOptions reloaded;
        QVERIFY(settings::LoadOptionsFrom(folder / "backup.opt", reloaded));
        QCOMPARE(QString::fromStdString(reloaded.BackupFolder), stored);
        if (!stored.isEmpty() && stored != "C:\\Blocked")
            QVERIFY(std::filesystem::is_directory(folder / "prefix" / hostFolder.toStdString() /
                                                  mailenv::Users().Current().AccountName));
    }

    void refusedFolders_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("does not exist") << "C:\\Missing\\\\"
                                        << "Error: Backup folder you entered could not be created! (error)";
        QTest::newRow("a file") << "C:\\file.txt"
                                << "Error: Backup folder you entered could not be created! (error)";
        QTest::newRow("longer than the options file keeps")
            << "C:\\" + QString(130, QChar(0x0414))
            << "Error: The backup folder's path is too long: the options file keeps at most 255 bytes of it. (error)";
    }

    void refusedFolders() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const std::filesystem::path driveC = folder / "prefix" / "drive_c";
        std::ofstream(driveC / "file.txt") << "not a folder";
        std::filesystem::create_directory(driveC / "Stored");
        settings::Options.BackupFolder = "C:\\Stored";
        catalog::SetBackupRoot(settings::Options.BackupFolder);
        const std::string folderBefore = catalog::GetBackupFolder();

        settings::TOptionsForm form;
        const int result = ShowDialog(form, [&] {
            TypeInto(form.FolderPath, typed);
            form.Button1->setFocus();
            QTest::keyClick(form.FolderPath, Qt::Key_Return);
            QVERIFY2(form.isVisible(), "the dialog stays open");
            QCOMPARE(interaction.Messages(), QStringList{message});
            QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.FolderPath));
            Click(form.Button2);
        });
        QCOMPARE(result, platform::mrCancel);
        QCOMPARE(settings::Options.BackupFolder, std::string("C:\\Stored"));
        QCOMPARE(catalog::GetBackupFolder(), folderBefore);
        QVERIFY(!std::filesystem::exists(folder / "backup.opt"));
    }

    void hintFollowsTheFolderField() {
        settings::Options.BackupFolder = "C:\\Somewhere";
        settings::TOptionsForm form;
        ShowDialog(form, [&] {
            QVERIFY(!form.Panel3->font().bold());
            Click(form.Button6);
            QCOMPARE(form.FolderPath->text(), QString());
            QCOMPARE(form.Panel3->text(), QString("Backups will be stored in user profile folders"));
            QVERIFY(form.Panel3->font().bold());
            QTest::keyClicks(form.FolderPath, "D");
            QCOMPARE(form.Panel3->text(), QString("Backups will be stored in the folder specified above"));
            QVERIFY(!form.Panel3->font().bold());
            QTest::keyClick(form.FolderPath, Qt::Key_Backspace);
            QTest::keyClicks(form.FolderPath, "  ");
            QVERIFY(form.Panel3->font().bold());
        });
    }

    void browseFillsInTheChosenFolder() {
        std::filesystem::create_directory(folder / "prefix" / "drive_c" / "Data");
        settings::TOptionsForm form;
        ShowDialog(form, [&] {
            interaction.folder.reset();
            Click(form.Button7);
            QCOMPARE(interaction.pickers, 1);
            QCOMPARE(interaction.lastPickerOwner, static_cast<QObject*>(&form));
            QCOMPARE(interaction.lastPickerTitle, std::string("Select folder for your backups"));
            // With an empty field it opens where backups go now.
            QCOMPARE(interaction.lastPickerStart, catalog::GetBackupFolder());
            QCOMPARE(form.FolderPath->text(), QString());  // nothing chosen, nothing changed

            TypeInto(form.FolderPath, "C:\\Data\\");
            interaction.folder = "Z:\\srv\\backups";
            Click(form.Button7);
            QCOMPARE(interaction.lastPickerStart, std::string("C:\\Data"));  // the folder in the field
            QCOMPARE(form.FolderPath->text(), QString("Z:\\srv\\backups"));
        });
    }

    void everyHelpButtonOpensTopicSix() {
        settings::TOptionsForm form;
        ShowDialog(form, [&] {
            for (QPushButton* button : {form.Button3, form.Button8, form.Button9, form.Button10})
                Click(button);
        });
        QCOMPARE(interaction.helpTopics, (std::vector<int>{6, 6, 6, 6}));
    }

    void passwordThatCannotBeKeptIsTold() {
        std::ofstream(folder / "not-a-folder") << "the configuration folder cannot be made here";
        setenv("XDG_CONFIG_HOME", (folder / "not-a-folder").c_str(), 1);
        settings::TOptionsForm form;
        const int result = ShowDialog(form, [&] {
            interaction.newAnswer = "pw";
            Click(form.Button4);
            Click(form.Button1);
        });
        QCOMPARE(result, platform::mrOk);
        QCOMPARE(interaction.Messages().size(), 1);
        QVERIFY2(interaction.Messages()[0].startsWith("Error: The options could not be saved") &&
                     interaction.Messages()[0].contains("not-a-folder"),
                 qPrintable(interaction.Messages()[0]));
        QCOMPARE(settings::Options.Password, std::string("pw"));
    }

    void everyGroupCarriesItsPicture() {
        settings::TOptionsForm form;
        for (QGroupBox* group : {form.GroupBox1, form.GroupBox3, form.GroupBox4, form.GroupBox2, form.GroupBox5}) {
            QLabel* picture = nullptr;
            for (QLabel* label : group->findChildren<QLabel*>())
                if (!label->pixmap().isNull())
                    picture = label;
            QVERIFY2(picture, qPrintable(group->objectName()));
            QCOMPARE(picture->size(), QSize(32, 32));
            const QImage image = picture->pixmap().toImage();
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            QVERIFY2(drawn > image.width() * image.height() / 4, qPrintable(group->objectName()));
        }
    }

private:
    // Shows the dialog modally, as the Options command does, and runs steps
    // once it is up; a dialog the steps leave open is cancelled. Answers what
    // the dialog closed with.
    static int ShowDialog(settings::TOptionsForm& form, const std::function<void()>& steps) {
        bool ran = false;
        QTimer::singleShot(0, &form, [&] {
            ran = true;
            steps();
            if (form.isVisible())
                form.Button2->click();
        });
        const int result = form.exec();
        if (!ran)
            QTest::qFail("the dialog never showed", __FILE__, __LINE__);
        return result;
    }

    std::unique_ptr<testsupport::HandMadePrefix> prefix;
    std::filesystem::path folder;
    ScriptedInteraction interaction;
};

QTEST_MAIN(OptionsFormTest)
#include "options_form_test.moc"
