/*
 * Drives the main window's Backup command through wizard, warning and run, then checks the
 * messages told, the catalogue and what is left on disk. The sample prefix is built once and
 * shared by the tests, so a test that damages it has to put it back; options, recorded messages
 * and the backup folder are renewed before each test. The command returns after its modal windows
 * are done, so the steps that answer them are queued before it is triggered.
 */
#include "app/command_line/stop_signals.h"
#include "app/forms/main_form.h"
#include "app/forms/program_run.h"
#include "backup/staging_engine.h"
#include "forms/modal_steps.h"
#include "mailenv/identities.h"
#include "platform/path_helpers.h"
#include "platform/run_lock.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "scripted_interaction.h"
#include "settings/options.h"
#include "support/sample_environment.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// The wizard confirmed with Enter, the warning with Enter, then during the
// run: duringRun is given the run window.
void ConfirmWithEnter(std::function<void(QWidget*)> duringRun = {}) {
    // The steps are nested because the windows follow one another: the step for the next window is
    // queued before Enter is pressed in the present one, as that key press may not return until
    // the next window is done with.
    WhenModal([duringRun](QWidget* wizard) {
        QCOMPARE(wizard->objectName(), QString("BackupWiz"));
        WhenModal([duringRun](QWidget* warning) {
            // An empty function tests false, so by default the run is left to finish alone.
            if (duringRun)
                WhenModal(duringRun, true);
            // Still finding the wizard here would mean that Enter had not moved on.
            QVERIFY(warning->objectName() != "BackupWiz");
            PressInFocus(Qt::Key_Return);
        });
        PressInFocus(Qt::Key_Return);
    });
}

}  // namespace

class MainFormBackupCommandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        folder = std::make_unique<testsupport::TemporaryFolder>();
        const fs::path prefix = folder->Path() / "prefix";
        const testsupport::CommandOutput made = testsupport::MakeSampleEnvironment(prefix);
        // A failure here makes QtTest skip the test functions, with the builder's output as the
        // reason.
        QVERIFY2(made.exitCode == 0, made.text.c_str());
        platform::SetCurrentPrefix(prefix);
    }

    void init() {
        // Runs before each test and each data row, so no option or message carries over from the
        // one before.
        settings::Options = {};
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
        // Sets the root again as well, since one test points it at a plain file. The Windows path
        // returned is turned into the host path that the tests look into.
        backupFolder = platform::ToHostPath(catalog::SetBackupRoot(""));
        // Emptied so that counts such as "one line" or "no archive" start from nothing.
        fs::remove_all(backupFolder);
        fs::create_directories(backupFolder);
    }

    void cleanup() { platform::SetInteraction(nullptr); }

    void cleanupTestCase() { folder.reset(); }

    void fromTheKeyboardAloneABackupEndsFirstInTheCatalogue() {
        // An older backup copied here later: its file time is newer than the new backup's.
        testsupport::WriteFile(backupFolder / "01-01-2020 00-00-00.qvx", "an archive copied here later");
        // A day ahead outlasts the run, so sorting by file time would put the 2020 archive first;
        // the test expects the new one there.
        fs::last_write_time(backupFolder / "01-01-2020 00-00-00.qvx",
                            fs::file_time_type::clock::now() + std::chrono::hours(24));
        app::TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.ListView->topLevelItemCount(), 1);

        ConfirmWithEnter();
        // Returns when the whole backup is over, so the results can be checked straight away.
        PressInFocus(Qt::Key_Insert);

        QCOMPARE(interaction.Messages(), QStringList({"Information: Backup completed successfully"}));
        QCOMPARE(form.ListView->topLevelItemCount(), 2);
        const auto* newest = static_cast<const app::TArchiveItem*>(form.ListView->topLevelItem(0));
        QVERIFY(newest->Record.FileName != "01-01-2020 00-00-00.qvx");
        // Large enough to show that contents were packed, not just an empty archive made.
        QVERIFY(fs::file_size(backupFolder / newest->Record.FileName) > 100000);
        // The list has the focus again, so the keyboard can go on from there.
        QCOMPARE(form.focusWidget(), form.ListView);
    }

    void outcomesAreTold_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled") << "cancel"
                                   << "Information: Backup aborted by user";
        QTest::newRow("failed, with its reason") << "fail"
                                                 << "Information: Backup failed: Cannot write C:\\";
    }

    void outcomesAreTold() {
        QFETCH(QString, how);
        QFETCH(QString, message);
        // A folder where the first accounts dump is to be written: staging fails.
        const fs::path staging = platform::ToHostPath(backup::StagingFolderPath());
        // A directory cannot be opened for writing as a file, which gives the "Is a directory"
        // reason expected below. The staging folder itself is made along with it.
        if (how == "fail")
            fs::create_directories(staging / "0.acc");
        app::TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        ConfirmWithEnter([how](QWidget* run) {
            auto* bar = run->findChild<QProgressBar*>("ProgressBar");
            QVERIFY(bar);
            // Escape is sent from a progress change, so the run is already under way when it is
            // cancelled. In the "fail" row the bar is looked up and nothing is sent.
            if (how == "cancel")
                QObject::connect(bar, &QProgressBar::valueChanged, run,
                                 [run] { QTest::keyClick(run, Qt::Key_Escape); });
        });
        form.BackupAction->trigger();
        // The run empties the staging folder of files whatever happens.
        if (fs::exists(staging))
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(staging))
                QVERIFY2(entry.is_directory(), entry.path().c_str());
        // Takes away the 0.acc directory too, or it would make later backups in this prefix fail.
        fs::remove_all(staging);
        QCOMPARE(interaction.Messages().size(), 1);
        // The items missing are listed in the message's details.
        const QString told = interaction.Messages().front() +
                             QString::fromStdString(interaction.details.empty() ? "" : interaction.details.front());
        QVERIFY2(told.startsWith(message), qPrintable(told));
        if (how == "fail")
            QVERIFY2(told.endsWith("0.acc: Is a directory (error)"), qPrintable(told));
        else
            QCOMPARE(told, message);
        // Neither a cancelled nor a failed run may leave an archive, in the list or on disk.
        QCOMPARE(form.ListView->topLevelItemCount(), 0);
        QVERIFY(fs::is_empty(backupFolder));
    }

    // A component missing as a whole is named, though the archive is made;
    // a hive cut short is told with its reason, and the window stays.
    void aMissingComponentOrADamagedHiveIsTold_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("beginning");
        QTest::addColumn<QString>("naming");
        QTest::addColumn<int>("archives");
        QTest::newRow("My Documents a link to nowhere") << "documents"
                                                        << "Information: Backup completed with problems"
                                                        << "My Documents: C:\\users\\" << 1;
        QTest::newRow("user.reg cut short") << "hive"
                                            << "Error: Damaged registry file"
                                            << "user.reg" << 0;
    }

    void aMissingComponentOrADamagedHiveIsTold() {
        QFETCH(QString, damage);
        QFETCH(QString, beginning);
        QFETCH(QString, naming);
        QFETCH(int, archives);
        const fs::path documents = platform::ToHostPath(mailenv::GetMyDocumentsFolder());
        const fs::path hive = platform::CurrentPrefix().Root() / "user.reg";
        // Lies beside the prefix, not in it, so the backup does not meet the copy put aside.
        const fs::path kept = folder->Path() / "kept";
        if (damage == "documents") {
            fs::rename(documents, kept);
            // The link exists but its target does not, so the folder has a name and no contents.
            fs::create_symlink("/nonexistent/unmounted disk", documents);
        } else {
            fs::copy_file(hive, kept);
            // Keeps the first 3000 characters. The sample hive has to be longer than that, as
            // substr would return a shorter one whole and undamaged.
            testsupport::WriteFile(hive, testsupport::ReadFile(hive).substr(0, 3000));
        }
        app::TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The hive row expects the command to stop with an error before a wizard opens, so no
        // steps are queued for it.
        if (damage == "documents")
            ConfirmWithEnter();
        form.BackupAction->trigger();
        // Put back before the checks: a failed check leaves the function at once, and the shared
        // prefix would stay damaged for the tests after it.
        if (damage == "documents") {
            // Removes the link itself and frees the name for the real folder.
            fs::remove(documents);
            fs::rename(kept, documents);
        } else {
            // Renaming over an existing file replaces it, so the shortened hive needs no removal.
            fs::rename(kept, hive);
        }
        QCOMPARE(interaction.Messages().size(), 1);
        // The items missing are listed in the message's details.
        const QString told = interaction.Messages().front() +
                             QString::fromStdString(interaction.details.empty() ? "" : interaction.details.front());
        QVERIFY2(told.startsWith(beginning), qPrintable(told));
        QVERIFY2(told.contains(naming), qPrintable(told));
        QVERIFY2(!told.contains("successfully"), qPrintable(told));
        QVERIFY(form.isVisible());
        QCOMPARE(form.ListView->topLevelItemCount(), archives);
    }

    void aStopSignalDuringARunCancelsItAndLeavesNoCopyFolder() {
        // Has to be in place before the signal is raised, since the default action of SIGTERM ends
        // the process. Held until the test returns.
        const std::unique_ptr<app::StopSignals> stop = app::CloseOnStopSignals();
        app::TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        const fs::path staging = platform::ToHostPath(backup::StagingFolderPath());
        bool signalled = false;
        ConfirmWithEnter([&signalled, staging](QWidget* run) {
            auto* bar = run->findChild<QProgressBar*>("ProgressBar");
            QVERIFY(bar);
            QObject::connect(bar, &QProgressBar::valueChanged, run, [&signalled, staging] {
                // Waits until the staging folder exists, so that its absence afterwards shows it
                // was cleared away. The flag keeps later progress changes from raising the signal
                // again.
                if (!signalled && fs::exists(staging)) {
                    signalled = true;
                    ::raise(SIGTERM);
                }
            });
        });
        form.BackupAction->trigger();
        // Without this a run that never reached the signal could pass the folder check below.
        QVERIFY(signalled);
        QVERIFY(!fs::exists(staging));
        QCOMPARE(interaction.Messages(), QStringList({"Information: Backup aborted by user"}));
        QVERIFY(fs::is_empty(backupFolder));
    }

    void aBackupIsRefusedWhileAnotherRunHoldsThePrefix() {
        // Held by this same process until the test returns, so the lock has to keep out a second
        // run within one process too.
        const platform::RunLock other({platform::CurrentPrefix().Root()});
        QVERIFY(other.Held());
        app::TMainForm form;
        form.show();
        const bool wizardShown = TriggerClosingAnyWizard(form);
        QVERIFY(!wizardShown);
        QCOMPARE(interaction.Messages().size(), 1);
        QVERIFY(interaction.Messages()[0].startsWith("Information: Another backup or restore is running on"));
        QVERIFY(interaction.Messages()[0].contains(QString::fromStdString(platform::CurrentPrefix().Root().string())));
        QVERIFY(fs::is_empty(backupFolder));
    }

    void aWizardCancelledStartsNothing() {
        app::TMainForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        WhenModal([](QWidget* wizard) { QTest::keyClick(wizard, Qt::Key_Escape); });
        form.BackupAction->trigger();
        QVERIFY(interaction.messages.empty());
        QVERIFY(fs::is_empty(backupFolder));
    }

    void aBackupFolderThatCannotBeWrittenIsRefusedBeforeTheWizard() {
        // A plain file stands where the backup folder should be, so no archive can be created
        // under it.
        testsupport::WriteFile(platform::ToHostPath("C:\\not a folder"), "x");
        catalog::SetBackupRoot("C:\\not a folder");
        app::TMainForm form;
        form.show();
        const bool wizardShown = TriggerClosingAnyWizard(form);
        // Removed before the checks, so that a failed one does not leave the file in the shared
        // prefix.
        fs::remove(platform::ToHostPath("C:\\not a folder"));
        QVERIFY(!wizardShown);
        QCOMPARE(interaction.Messages(), QStringList({"Information: You are not authorized to make backups!"}));
    }

private:
    // Runs the Backup command; a wizard it opens is closed at once. True when one opened.
    static bool TriggerClosingAnyWizard(app::TMainForm& form) {
        bool wizardShown = false;
        // Queued first, as the command would block on a wizard. The form is the timer's context,
        // so the timer dies with it.
        QTimer::singleShot(0, &form, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                wizardShown = true;
                modal->close();
            }
        });
        form.BackupAction->trigger();
        // If no wizard opened, the timer may still be waiting. It has to run now, while the local
        // flag it refers to still exists.
        QApplication::processEvents();
        return wizardShown;
    }

    std::unique_ptr<testsupport::TemporaryFolder> folder;
    fs::path backupFolder;
    // Registered by address in init, so it is assigned anew in place and not replaced by another
    // object.
    ScriptedInteraction interaction;
};

QTEST_MAIN(MainFormBackupCommandTest)
#include "main_form_backup_command_test.moc"
