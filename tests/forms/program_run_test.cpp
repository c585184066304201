/*
 * Runs the program's start through app::RunProgram against a hand-made prefix and scripted
 * answers, and checks how far it gets. Each test works in a fresh folder with its own options path
 * and program info file. Together the tests pin the order of the start: a bad options file stops
 * it before program info is loaded, and a failed password gate ends it with that info loaded but
 * no main window. Errors return 1 with a message, while a failed gate and a normally closed window
 * both return 0.
 */
#include "app/forms/program_run.h"
#include "app/forms/main_form.h"
#include "app/program_info.h"
#include "mailenv/user_profiles.h"
#include "platform/user_interaction.h"
#include "platform/wine_prefix.h"
#include "scripted_interaction.h"
#include "settings/options.h"
#include "support/hand_made_prefix.h"
#include "support/hive_header.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <fstream>

class ProgramRunTest : public QObject {
    Q_OBJECT

private slots:
    // The environment, settings::Options and app::ProgramInfo belong to the whole process, so they
    // are set anew before each test and data row; otherwise a run would start with what the last
    // one loaded.
    void init() {
        prefix = std::make_unique<testsupport::HandMadePrefix>();
        folder = prefix->Folder();
        std::filesystem::create_directory(folder / "runtime");
        // The final 1 replaces a value inherited from the session; with 0 the user's real
        // directories would stay in force.
        setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        // Only the path of the options file is set; init does not write the file, and tests that
        // need one save it themselves.
        places = {folder / "backup.opt", folder / "backup.sys", QStringLiteral("ProgramRunTest")};
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test reads it.
        std::ofstream(places.programInfoFile) << "PROGNAME=Test Program\nLONGNAME=Test\nVERSION=9\n";
        settings::Options = {};
        app::ProgramInfo = {};
        // A new object drops the prompt count, messages and answer left by the last test.
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
    }

    // Runs after a failed test too, so neither the registered interaction nor the prefix is
    // carried into the next one.
    void cleanup() {
        platform::SetInteraction(nullptr);
        prefix.reset();
    }

    void missingPrefixStopsWithAnError() {
        // This folder is never created; the error must name it along with the WINEPREFIX variable.
        platform::SetCurrentPrefix(folder / "absent");
        QCOMPARE(app::RunProgram(places), 1);
        QCOMPARE(interaction.Messages().size(), 1);
        QVERIFY(interaction.Messages()[0].startsWith("Error: "));
        QVERIFY(interaction.Messages()[0].contains(QString::fromStdString((folder / "absent").string())));
        QVERIFY(interaction.Messages()[0].contains("WINEPREFIX"));
    }

    // Ten bytes are too few for an options file, and the error gives both its path and its size.
    // No prompt and an empty PROGNAME show that the run ended before either step.
    void shortOptionsFileStopsBeforeAnythingElse() {
        std::ofstream(places.optionsFile, std::ios::binary) << std::string(10, '\1');
        QCOMPARE(app::RunProgram(places), 1);
        QCOMPARE(interaction.Messages().size(), 1);
        QVERIFY(interaction.Messages()[0].startsWith("Error: "));
        QVERIFY(interaction.Messages()[0].contains(QString::fromStdString(places.optionsFile.string())));
        QVERIFY(interaction.Messages()[0].contains("10 bytes"));
        QCOMPARE(interaction.prompts, 0);
        QVERIFY(app::ProgramInfo.PROGNAME.empty());
    }

    void damagedRegistryStopsWithAnErrorNamingIt() {
        // Opening the stream empties the file, which then holds a valid signature and a key name
        // cut off before its closing bracket.
        std::ofstream(folder / "prefix" / "system.reg") << testsupport::HiveSignature() + "\n[Software\\Cut";
        QCOMPARE(app::RunProgram(places), 1);
        QCOMPARE(interaction.Messages().size(), 1);
        QVERIFY(interaction.Messages()[0].startsWith("Error: "));
        QVERIFY(interaction.Messages()[0].contains("system.reg"));
        QCOMPARE(interaction.prompts, 0);
    }

    void passwordThatCannotBeOpenedStopsTheStart() {
        settings::TOptions options;
        options.PasswordProtect = true;
        options.Password = "right";
        QVERIFY(settings::SaveOptionsTo(places.optionsFile, options));
        // The options are saved properly first and only then is the password's record overwritten.
        // That leaves a file that asks for protection with a password that cannot be read back,
        // and the start must stop rather than ask or go on without a gate.
        const auto record = settings::PasswordStoreFor(places.optionsFile).RecordFile();
        std::ofstream(record, std::ios::trunc) << "overwritten";

        QCOMPARE(app::RunProgram(places), 1);
        QCOMPARE(interaction.prompts, 0);
        QCOMPARE(interaction.Messages().size(), 1);
        const QString message = interaction.Messages()[0];
        QVERIFY2(message.startsWith("Error: The program password is stored but cannot be opened"), qPrintable(message));
        QVERIFY2(message.contains("To reset the password, delete \"" + QString::fromStdString(record.string()) + "\""),
                 qPrintable(message));
        // Hidden windows are listed as well, so this shows that no main form is left, not merely
        // that none is visible.
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<app::TMainForm*>(window));
    }

    void backupFolderIsFixedBeforeTheWindowOpens() {
        settings::TOptions options;
        options.BackupFolder = "C:\\Archive";
        QVERIFY(settings::SaveOptionsTo(places.optionsFile, options));
        // Only Archive is made here; the subfolder named after the current account has to come
        // from the run itself.
        std::filesystem::create_directory(folder / "prefix" / "drive_c" / "Archive");

        bool existedBeforeTheWindow = false;
        QTimer::singleShot(0, [&] {
            existedBeforeTheWindow = std::filesystem::is_directory(folder / "prefix" / "drive_c" / "Archive" /
                                                                   mailenv::Users().Current().AccountName);
            // Closing the main form is what lets RunProgram return.
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* mainForm = qobject_cast<app::TMainForm*>(window))
                    mainForm->close();
        });
        QCOMPARE(app::RunProgram(places), 0);
        QVERIFY(existedBeforeTheWindow);
    }

    void gateEndsTheProgramWithoutAWindow_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("wrong password") << "guess" << false << QStringList{"Caption: Invalid Password (error)"};
        QTest::newRow("cancelled") << "" << true << QStringList{};
    }

    void gateEndsTheProgramWithoutAWindow() {
        QFETCH(QString, answer);
        QFETCH(bool, cancel);
        QFETCH(QStringList, messages);
        settings::TOptions options;
        options.PasswordProtect = true;
        options.Password = "right";
        QVERIFY(settings::SaveOptionsTo(places.optionsFile, options));
        // Without an answer the interaction keeps its state from init, which plays the cancelled
        // prompt; the row's empty text is not used.
        if (!cancel)
            interaction.answer = answer.toStdString();

        QCOMPARE(app::RunProgram(places), 0);
        QCOMPARE(interaction.prompts, 1);
        QCOMPARE(interaction.Messages(), messages);
        // Loaded although the gate was not passed, unlike after a short options file.
        QCOMPARE(app::ProgramInfo.PROGNAME, std::string("Test Program"));
        for (QWidget* window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<app::TMainForm*>(window));
    }

    void mainWindowOpensAfterTheGate_data() {
        QTest::addColumn<bool>("protect");
        QTest::newRow("no protection") << false;
        QTest::newRow("right password") << true;
    }

    void mainWindowOpensAfterTheGate() {
        QFETCH(bool, protect);
        settings::TOptions options;
        options.PasswordProtect = protect;
        // Saved in both rows, so the unprotected row shows that PasswordProtect decides about the
        // prompt and not the presence of a password: 0 prompts against 1.
        options.Password = "right";
        QVERIFY(settings::SaveOptionsTo(places.optionsFile, options));
        interaction.answer = "right";

        QString caption;
        // Queued beforehand because RunProgram blocks while the window is open. The title is
        // copied before the form is closed, as the comparison comes only after the run is over.
        QTimer::singleShot(0, [&caption] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* mainForm = qobject_cast<app::TMainForm*>(window); mainForm && mainForm->isVisible()) {
                    caption = mainForm->windowTitle();
                    mainForm->close();
                }
            }
        });
        QCOMPARE(app::RunProgram(places), 0);
        // This is the PROGNAME line that init wrote to the program info file.
        QCOMPARE(caption, QString("Test Program"));
        QCOMPARE(interaction.prompts, protect ? 1 : 0);
        QVERIFY(interaction.messages.empty());
    }

private:
    std::unique_ptr<testsupport::HandMadePrefix> prefix;
    std::filesystem::path folder;
    app::StartupPlaces places;
    ScriptedInteraction interaction;
};

QTEST_MAIN(ProgramRunTest)
#include "program_run_test.moc"
