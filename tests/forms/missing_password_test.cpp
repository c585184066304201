// Options that ask for a password this account does not hold, and an options
// file changed behind the program's back, as the window meets them: start-up
// says so, the backup command refuses before its wizard, and opening the
// options dialog leaves the file as it was.

#include "app/forms/main_form.h"
#include "app/forms/program_run.h"
#include "platform/user_interaction.h"
#include "platform/wine_prefix.h"
#include "scripted_interaction.h"
#include "settings/options.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"
#include "when_modal.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {

// The options of an account where encryption was set with a password, seen
// from one whose store holds none.
void EncryptionWithoutThisAccountsPassword(const fs::path& optionsFile) {
    settings::TOptions options;
    options.EncryptBackups = true;
    options.Password = "set elsewhere";
    QVERIFY(settings::SaveOptionsTo(optionsFile, options));
    fs::remove(settings::PasswordStoreFor(optionsFile).RecordFile());
}

void CloseMainWindowOnceShown() {
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* mainForm = qobject_cast<app::TMainForm*>(window); mainForm && mainForm->isVisible())
                mainForm->close();
    });
}

}  // namespace

class MissingPasswordTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        prefix = std::make_unique<testsupport::HandMadePrefix>();
        folder = prefix->Folder();
        fs::create_directory(folder / "runtime");
        setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        places = {folder / "backup.opt", folder / "backup.sys", QStringLiteral("MissingPasswordTest")};
        settings::SetOptionsFileName(places.optionsFile);
        settings::Options = {};
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
    }

    void cleanup() {
        platform::SetInteraction(nullptr);
        settings::Options = {};
        prefix.reset();
    }

    void startUpSaysThePasswordIsMissingAndOpens() {
        EncryptionWithoutThisAccountsPassword(places.optionsFile);
        bool windowShown = false;
        QTimer::singleShot(0, [&windowShown] {
            for (QWidget* window : QApplication::topLevelWidgets())
                windowShown = windowShown || qobject_cast<app::TMainForm*>(window);
        });
        CloseMainWindowOnceShown();
        QCOMPARE(app::RunProgram(places), 0);
        QVERIFY(windowShown);
        QCOMPARE(interaction.Messages().size(), 1);
        QVERIFY2(interaction.Messages()[0].contains("no program password is stored for this account"),
                 qPrintable(interaction.Messages()[0]));
    }

    void aChangedByteStopsTheStartWithAMessage() {
        settings::TOptions options;
        options.EncryptBackups = true;
        options.Password = "real";
        QVERIFY(settings::SaveOptionsTo(places.optionsFile, options));
        std::string bytes = testsupport::ReadFile(places.optionsFile);
        bytes[3] = 8;
        testsupport::WriteFile(places.optionsFile, bytes);

        QCOMPARE(app::RunProgram(places), 1);
        QCOMPARE(interaction.Messages().size(), 1);
        const QString message = interaction.Messages()[0];
        QVERIFY2(message.startsWith("Error: ") &&
                     message.contains(QString::fromStdString(places.optionsFile.string())) &&
                     message.contains("delete"),
                 qPrintable(message));
    }

    void theBackupCommandRefusesBeforeItsWizard() {
        EncryptionWithoutThisAccountsPassword(places.optionsFile);
        QVERIFY(settings::LoadOptions());
        app::TMainForm form;
        form.show();
        bool wizardShown = false;
        WhenModal<QDialog> closeAny([&wizardShown](QDialog* dialog) {
            wizardShown = true;
            dialog->reject();
        });
        form.BackupAction->trigger();
        QVERIFY(!wizardShown);
        QCOMPARE(interaction.Messages().size(), 1);
        QVERIFY2(interaction.Messages()[0].startsWith("Information: ") &&
                     interaction.Messages()[0].contains("Backups are refused rather than written unencrypted"),
                 qPrintable(interaction.Messages()[0]));
    }

    void openingAndCancellingTheOptionsLeavesTheFileAsItWas() {
        settings::Options.EncryptBackups = true;
        settings::Options.Password = "kept";
        settings::Options.BackupFolder = "C:\\Backups";
        QVERIFY(settings::SaveOptions());
        const std::string before = testsupport::ReadFile(places.optionsFile);
        struct stat statusBefore {};
        QCOMPARE(stat(places.optionsFile.c_str(), &statusBefore), 0);

        app::TMainForm form;
        form.show();
        WhenModal<QDialog> cancel([](QDialog* dialog) { dialog->reject(); });
        form.OptionsAction->trigger();
        QVERIFY(cancel.Acted());

        QVERIFY(interaction.messages.empty());
        QCOMPARE(testsupport::ReadFile(places.optionsFile), before);
        struct stat statusAfter {};
        QCOMPARE(stat(places.optionsFile.c_str(), &statusAfter), 0);
        QCOMPARE(statusAfter.st_ino, statusBefore.st_ino);
        QCOMPARE(statusAfter.st_mtim.tv_nsec, statusBefore.st_mtim.tv_nsec);
        QCOMPARE(statusAfter.st_mtim.tv_sec, statusBefore.st_mtim.tv_sec);
    }

private:
    std::unique_ptr<testsupport::HandMadePrefix> prefix;
    fs::path folder;
    app::StartupPlaces places;
    ScriptedInteraction interaction;
};

QTEST_MAIN(MissingPasswordTest)
#include "missing_password_test.moc"
