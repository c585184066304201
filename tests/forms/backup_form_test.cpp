/*
 * Carries out whole backup runs in the real window on a sample environment, and judges them by
 * what they leave on disk. The environment is made once, while init resets the options and clears
 * the backup and staging folders before each test. A test checks items in the wizard's tree and
 * calls Run, which shows the window modally and keeps its error and problems after it is gone.
 * Archives are read back with cabextract, independently of the code that wrote them.
 */
#include "backup/forms/backup_form.h"
#include "archive/backup_crypt.h"
#include "archive/cab_host_path.h"
#include "backup/backup_run.h"
#include "backup/forms/backup_wiz.h"
#include "backup/forms/my_cab_compressor.h"
#include "backup/staging_engine.h"
#include "backup/unfinished_archive.h"
#include "catalog/backup_index.h"
#include "mailenv/identities.h"
#include "platform/forms/check_tree_view.h"
#include "platform/path_helpers.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "scripted_interaction.h"
#include "settings/options.h"
#include "support/sample_environment.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace fs = std::filesystem;
using backup::TBackupForm;
using backup::TBackupWiz;
using testsupport::ReadFile;
using testsupport::RunCommand;

namespace {

// A file tree read whole: relative path to contents.
using FileTree = std::map<std::string, std::string>;

// Keys are relative paths, so trees unpacked into different folders compare equal when their files
// do. Empty folders leave no trace in the result.
FileTree ReadTree(const fs::path& folder) {
    FileTree files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    return files;
}

std::set<std::string> FileNames(const fs::path& folder) {
    std::set<std::string> names;
    // With an error code, a folder that doesn't exist yields no names where the plain constructor
    // would throw.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.insert(entry.path().filename().string());
    return names;
}

// The entry names `cabextract -l` shows for a cabinet.
std::set<std::string> CabinetListing(const fs::path& cabinet) {
    const testsupport::CommandOutput listed = RunCommand({"cabextract", "-l", cabinet.string()});
    std::set<std::string> names;
    if (listed.exitCode != 0)
        return names;
    std::istringstream lines(listed.text);
    for (std::string line; std::getline(lines, line);) {
        // An entry row has two bars, as in "12 | 01.02.2020 10:00:00 | ab.wab", and its name
        // starts three characters after the last one. A line with fewer than two bars is not an
        // entry.
        const auto bar = line.rfind(" | ");
        if (bar != std::string::npos && line.find(" | ") != bar)
            names.insert(line.substr(bar + 3));
    }
    // The heading row has the same two bars and would otherwise pass for a file called "Name".
    names.erase("Name");
    return names;
}

// A failed unpacking gives an empty tree. The target folder must hold nothing beforehand, because
// all that lies in it is read back; the tests therefore delete it after use.
FileTree Unpack(const fs::path& cabinet, const fs::path& into) {
    const testsupport::CommandOutput unpacked = RunCommand({"cabextract", "-q", "-d", into.string(), cabinet.string()});
    if (unpacked.exitCode != 0)
        return {};
    return ReadTree(into);
}

// The staged names an index lists for files (folder entries name none).
std::set<std::string> StagedNames(const std::string& indexText) {
    std::set<std::string> names;
    std::istringstream lines(indexText);
    for (std::string line; std::getline(lines, line);) {
        // Lines are split at the line feed, so a carriage return before it would stick to the last
        // field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string name = catalog::ParseIndexLine(line).StagedName;
        // A search that may match at position 0 alone is a test for the prefix "#.".
        if (name.rfind("#.", 0) != 0)
            names.insert(name);
    }
    return names;
}

}  // namespace

class BackupFormTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the whole class. The prefix must be current before init first runs, since that
    // maps Windows paths to host ones.
    void initTestCase() {
        folder = std::make_unique<testsupport::TemporaryFolder>();
        const fs::path prefix = folder->Path() / "prefix";
        const testsupport::CommandOutput made = testsupport::MakeSampleEnvironment(prefix);
        QVERIFY2(made.exitCode == 0, made.text.c_str());
        platform::SetCurrentPrefix(prefix);
        platform::SetInteraction(&interaction);
    }

    void init() {
        // Some tests switch encryption on, which must not reach the next one.
        settings::Options = {};
        // Setting the root again also undoes the unusable one that a failure case leaves behind.
        backupFolder = platform::ToHostPath(catalog::SetBackupRoot(""));
        fs::remove_all(backupFolder);
        fs::create_directories(backupFolder);
        // With the staging folder gone at the start, finding it absent later means that the run
        // cleaned up after itself.
        fs::remove_all(StagingFolder());
    }

    void cleanupTestCase() {
        platform::SetInteraction(nullptr);
        folder.reset();
    }

    void everythingCheckedMakesOneArchiveOfTheIndexAndEveryStagedFile() {
        TBackupWiz wizard(nullptr);
        wizard.show();
        QCOMPARE(Run(wizard), platform::mrOk);
        QVERIFY(lastGaps.empty());

        // The exact set of names also proves that no unfinished archive or other helper file stays
        // beside the result.
        QCOMPARE(FileNames(backupFolder), std::set<std::string>({wizard.ArchiveName}));
        QVERIFY(!fs::exists(StagingFolder()));
        const fs::path archive = backupFolder / wizard.ArchiveName;
        const FileTree unpacked = Unpack(archive, folder->Path() / "everything");
        QVERIFY(unpacked.count("index.txt"));
        std::set<std::string> expected = StagedNames(unpacked.at("index.txt"));
        // One name from each of several components guards against an index that is consistent with
        // the cabinet but lacks whole parts.
        QVERIFY(expected.count("0_0.dbx") && expected.count("1.se4") && expected.count("ab.wab") &&
                expected.count("0.doc") && expected.count("0.fav"));
        // The index doesn't list itself, yet it travels in the cabinet, so it is added before the
        // two sets are compared.
        expected.insert("index.txt");
        QCOMPARE(CabinetListing(archive), expected);
        QCOMPARE(unpacked.at("ab.wab"), ReadFile(platform::ToHostPath(mailenv::GetAddressBookFile())));
        fs::remove_all(folder->Path() / "everything");
    }

    // Runs the same choice twice, first plain and then encrypted, so that the plain archive can
    // serve as the measure for the decrypted one.
    void encryptedArchiveIsThePakAloneAndHoldsTheSameFiles() {
        TBackupWiz wizard(nullptr);
        wizard.show();
        // Fixed names keep the two archives apart; the second run's .qvx name must come out as
        // .pak.
        QCOMPARE(Run(wizard, "01-02-2020 10-00-00.qvx"), platform::mrOk);
        settings::Options.EncryptBackups = true;
        settings::Options.Password = "secret";
        QCOMPARE(Run(wizard, "01-02-2020 11-00-00.qvx"), platform::mrOk);

        QCOMPARE(FileNames(backupFolder),
                 std::set<std::string>({"01-02-2020 10-00-00.qvx", "01-02-2020 11-00-00.pak"}));
        // The decrypted cabinet goes into the backup folder too, which is why the names there are
        // compared before this point.
        const std::string opened = platform::JoinPath(catalog::GetBackupFolder(), "opened.cab");
        QVERIFY(archive::DecryptBackup(platform::JoinPath(catalog::GetBackupFolder(), "01-02-2020 11-00-00.pak"),
                                       opened, "secret"));
        const FileTree plain = Unpack(backupFolder / "01-02-2020 10-00-00.qvx", folder->Path() / "plain");
        const FileTree decrypted = Unpack(platform::ToHostPath(opened), folder->Path() / "decrypted");
        // Two failed unpackings would both be empty and so equal; asking for more than 20 files
        // rules that out.
        QVERIFY(plain.size() > 20);
        QVERIFY(plain == decrypted);
        fs::remove_all(folder->Path() / "plain");
        fs::remove_all(folder->Path() / "decrypted");
    }

    void encryptionWithoutAPasswordKeepsThePlainArchive() {
        // The password is left as init reset it, so the option alone must not turn the archive
        // into a .pak.
        settings::Options.EncryptBackups = true;
        TBackupWiz wizard(nullptr);
        wizard.show();
        QCOMPARE(Run(wizard), platform::mrOk);
        QCOMPARE(FileNames(backupFolder), std::set<std::string>({wizard.ArchiveName}));
    }

    void nothingCheckedStagesNothing() {
        TBackupWiz wizard(nullptr);
        wizard.show();
        wizard.UncheckAllActionExecute();
        // An empty choice has a result of its own, distinct from mrCancel for a failure and
        // mrAbort for a cancelled run.
        QCOMPARE(Run(wizard), platform::mrNo);
        QVERIFY(FileNames(backupFolder).empty());
        QVERIFY(!fs::exists(StagingFolder()));
    }

    void aCheckedItemUnderAnUncheckedIdentityIsLeftOut() {
        TBackupWiz wizard(nullptr);
        wizard.show();
        wizard.UncheckAllActionExecute();
        QTreeWidgetItem* identities = wizard.Tree->topLevelItem(0);
        wizard.Tree->SetChecked(identities, true);
        // This item is checked while its identity, child 0, is not. The second identity is checked
        // along with one of its items, so that item alone may be staged.
        wizard.Tree->SetChecked(identities->child(0)->child(0), true);
        wizard.Tree->SetChecked(identities->child(1), true);
        wizard.Tree->SetChecked(identities->child(1)->child(1), true);
        QCOMPARE(Run(wizard), platform::mrOk);

        const FileTree unpacked = Unpack(backupFolder / wizard.ArchiveName, folder->Path() / "second");
        QCOMPARE(StagedNames(unpacked.at("index.txt")), std::set<std::string>({"1.acc"}));
        fs::remove_all(folder->Path() / "second");
    }

    // Favorites a link to an unmounted disk. With the others chosen, the
    // archive is made and the gap named; chosen alone, the run fails, since
    // an archive of nothing chosen would only look like a backup.
    void aMissingComponentIsNamed_data() {
        QTest::addColumn<bool>("alone");
        QTest::newRow("with the others") << false;
        QTest::newRow("alone") << true;
    }

    void aMissingComponentIsNamed() {
        QFETCH(bool, alone);
        const fs::path favorites = platform::ToHostPath(mailenv::GetFavoritesFolder());
        const fs::path kept = folder->Path() / "favorites kept";
        fs::rename(favorites, kept);
        fs::create_symlink("/nonexistent/unmounted disk", favorites);
        TBackupWiz wizard(nullptr);
        wizard.show();
        // For this row everything is cleared except the common group and its third item, the
        // favorites.
        if (alone) {
            wizard.UncheckAllActionExecute();
            QTreeWidgetItem* common = wizard.Tree->topLevelItem(1);
            wizard.Tree->SetChecked(common, true);
            wizard.Tree->SetChecked(common->child(2), true);
        }
        // The result is kept and the real folder put back before anything is compared: a failing
        // check returns at once and would leave the broken link for the tests that follow.
        const int result = Run(wizard);
        fs::remove(favorites);
        fs::rename(kept, favorites);

        // The gap names the component, its Windows path and the target of the link, so the user
        // can tell which disk to mount.
        const std::string gap =
            "Favorites: " + mailenv::GetFavoritesFolder() + " is a link to nowhere (/nonexistent/unmounted disk)";
        if (alone) {
            QCOMPARE(result, platform::mrCancel);
            QCOMPARE(lastError, "None of the selected components could be found: " + gap);
            QVERIFY(FileNames(backupFolder).empty());
        } else {
            QCOMPARE(result, platform::mrOk);
            QCOMPARE(lastGaps, std::vector<std::string>{gap});
            QCOMPARE(FileNames(backupFolder), std::set<std::string>({wizard.ArchiveName}));
        }
        QVERIFY(!fs::exists(StagingFolder()));
    }

    void failuresEndTheRunAndLeaveNoArchive_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("reason");  // a part of the run's error the window shows
        QTest::newRow("backup folder cannot be written") << "folder"
                                                         << "Cannot create files in the backup folder";
        QTest::newRow("error on the compressor's worker") << "worker"
                                                          << "Is a directory";
        QTest::newRow("a staging copy fails") << "copy"
                                              << "0.acc: Is a directory";
        QTest::newRow("encryption fails") << "crypt"
                                          << "Crypt Error: ";
    }

    void failuresEndTheRunAndLeaveNoArchive() {
        QFETCH(QString, failure);
        QFETCH(QString, reason);
        TBackupWiz wizard(nullptr);
        wizard.show();
        // Stands for the remains of an earlier run. Whether it survives shows later if the run got
        // as far as staging.
        const fs::path leftover = StagingFolder() / "left by an earlier run";
        testsupport::WriteFile(leftover, "x");
        // Names this test itself puts into the backup folder; after the run they must be the only
        // ones there.
        std::set<std::string> obstacles;
        std::function<void(const std::string& fullPath)> whileAdding;
        if (failure == "folder") {
            // A file takes the place of the backup root, so no folder can be made beneath it. The
            // member backupFolder still means the usual folder, which has to stay empty.
            testsupport::WriteFile(platform::ToHostPath("C:\\not a folder"), "x");
            catalog::SetBackupRoot("C:\\not a folder");
        } else if (failure == "worker") {
            // A folder where the worker must write the cabinet, made once the run holds the name.
            const std::string unfinished = backup::UnfinishedArchivePath(wizard.ArchiveName);
            // Called for each file added, but the swap is needed once: the run's own file is
            // removed and a folder put under its name. The check keeps later calls from touching
            // it again.
            whileAdding = [this, unfinished](const std::string&) {
                if (!fs::is_directory(backupFolder / unfinished)) {
                    fs::remove(backupFolder / unfinished);
                    fs::create_directories(backupFolder / unfinished);
                }
            };
            obstacles.insert(unfinished);
        } else if (failure == "copy") {
            // The folder has the name of a file to be staged, so the copy onto it fails with "Is a
            // directory".
            fs::create_directories(StagingFolder() / "0.acc");
        } else {
            settings::Options.EncryptBackups = true;
            settings::Options.Password = "secret";
            // A folder where the encryption must put its file, made once the
            // run holds the name.
            const std::string encrypted =
                backup::UnfinishedArchivePath(catalog::SetFileExtension(wizard.ArchiveName, ".pak"));
            // Needs no check for repeated calls, as creating a folder that exists does nothing.
            whileAdding = [this, encrypted](const std::string&) { fs::create_directories(backupFolder / encrypted); };
            obstacles.insert(encrypted);
        }

        const int result = Run(wizard, wizard.ArchiveName, [&](TBackupForm& form) {
            // The compressor is made when the window shows, before its run starts.
            if (whileAdding)
                QTimer::singleShot(0, &form, [&form, &whileAdding] {
                    // The handler refers to whileAdding by reference, which holds because that
                    // variable outlives the window; Run returns only after the window has closed.
                    form.Compressor->OnAddingFile = [&whileAdding](const std::string& fullPath, const std::string&,
                                                                   bool&) { whileAdding(fullPath); };
                });
        });
        // Removed before the checks, so a failing one can't leave it for later tests. In the other
        // cases there is nothing to remove, which is no error.
        fs::remove(platform::ToHostPath("C:\\not a folder"));
        QCOMPARE(result, platform::mrCancel);
        QVERIFY2(QString::fromStdString(lastError).contains(reason), lastError.c_str());
        QCOMPARE(FileNames(backupFolder), obstacles);
        // Refused before staging, the run leaves the staging folder alone;
        // once it has staged, it empties the folder whatever happens.
        if (failure == "folder") {
            QVERIFY(fs::exists(leftover));
            return;
        }
        // Only folders may be left, such as the "0.acc" obstacle; a remaining file would be one
        // the run staged or failed to clear. A staging folder that is gone altogether passes as
        // well.
        for (const std::string& name : FileNames(StagingFolder()))
            QVERIFY2(fs::is_directory(StagingFolder() / name), name.c_str());
    }

    // The titles must match the window's exactly, including the blanks at both ends, or the key is
    // never pressed.
    void cancelEndsTheRunAndLeavesNoArchive_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("key");
        QTest::newRow("Escape while staging") << " Copying My Documents " << int(Qt::Key_Escape);
        QTest::newRow("Enter while packing") << " Creating backup file " << int(Qt::Key_Return);
        QTest::newRow("Enter while encrypting") << " Encrypting backup file " << int(Qt::Key_Return);
    }

    void cancelEndsTheRunAndLeavesNoArchive() {
        QFETCH(QString, step);
        QFETCH(int, key);
        // Encryption is on for all rows so that a run has all three steps, and a cancel in an
        // early one has later steps to prevent.
        settings::Options.EncryptBackups = true;
        settings::Options.Password = "secret";
        TBackupWiz wizard(nullptr);
        wizard.show();
        bool pressed = false;
        QSet<QString> stepsAfterCancel;
        const int result = Run(wizard, wizard.ArchiveName, [&](TBackupForm& form) {
            // Progress changes while a step is at work, which makes this signal a way to press a
            // key in the middle of it.
            connect(form.ProgressBar, &QProgressBar::valueChanged, &form, [&] {
                // Stands before the key press, so the change that triggers the press isn't
                // counted, just those that come after it.
                if (pressed)
                    stepsAfterCancel.insert(form.Title->title());
                if (!pressed && form.Title->title() == step) {
                    // Set before the key is sent, so that a progress change caused by the key
                    // itself can't send another.
                    pressed = true;
                    QTest::keyClick(&form, Qt::Key(key));
                }
            });
        });
        QVERIFY(pressed);
        QCOMPARE(result, platform::mrAbort);
        QVERIFY(FileNames(backupFolder).empty());
        QVERIFY(!fs::exists(StagingFolder()));
        // The step in hand ends and nothing else is begun.
        QCOMPARE(stepsAfterCancel, QSet<QString>({step}));
    }

    void theCloseBoxDoesNotStopTheRun() {
        TBackupWiz wizard(nullptr);
        wizard.show();
        bool closed = false;
        const int result = Run(wizard, wizard.ArchiveName, [&](TBackupForm& form) {
            connect(form.ProgressBar, &QProgressBar::valueChanged, &form, [&] {
                // Closes the window at the first progress change alone. The run must ignore it and
                // still finish with mrOk and its archive.
                if (!closed) {
                    closed = true;
                    form.close();
                }
            });
        });
        QVERIFY(closed);
        QCOMPARE(result, platform::mrOk);
        QCOMPARE(FileNames(backupFolder), std::set<std::string>({wizard.ArchiveName}));
    }

private:
    // Worked out anew at each call, since the host path depends on the current prefix, which is
    // set after this object is made.
    static fs::path StagingFolder() { return platform::ToHostPath(backup::StagingFolderPath()); }

    // The run window on the wizard's tree, as the Backup command starts it.
    int Run(TBackupWiz& wizard, const std::string& archiveName = {},
            const std::function<void(TBackupForm&)>& prepare = {}) {
        TBackupForm form(nullptr);
        form.Tree = wizard.Tree;
        form.ArchiveName = archiveName.empty() ? wizard.ArchiveName : archiveName;
        // Runs before exec, so handlers are connected before the first progress change. Anything
        // exec creates, such as the compressor, doesn't exist yet.
        if (prepare)
            prepare(form);
        const int result = form.exec();
        // Copied out because the window is destroyed when this function returns.
        lastError = form.Error;
        // Keeps the gaps of an earlier run in the same test from mixing with these.
        lastGaps.clear();
        for (const catalog::ItemProblem& problem : form.Problems)
            lastGaps.push_back(backup::ProblemLine(problem));
        return result;
    }

    // What the latest Run's window kept for its owner to show.
    std::string lastError;
    std::vector<std::string> lastGaps;

    // Held by pointer so that cleanupTestCase can delete the folder at a set moment, after the
    // interaction has been withdrawn.
    std::unique_ptr<testsupport::TemporaryFolder> folder;
    fs::path backupFolder;
    ScriptedInteraction interaction;
};

QTEST_MAIN(BackupFormTest)
#include "backup_form_test.moc"
