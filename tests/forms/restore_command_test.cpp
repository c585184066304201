/*
 * Drives the restore command from the main window with keys and clicks, then checks the messages
 * shown and the files left on a temporary drive C:. A test places real archives in the backup
 * folder, opens the main window, sets up handlers for the modal windows to come, and only then
 * starts the restore. That order matters: the archives are listed when the window opens, and the
 * key press that starts a restore returns only once the restore has ended. Password prompts and
 * messages go to a scripted object, which gives the answer and records what was said.
 */
#include "app/forms/details_view.h"
#include "app/forms/main_form.h"
#include "backup/staging_engine_folders.h"
#include "catalog/backup_folder.h"
#include "catalog/backup_index.h"
#include "mailenv/user_profiles.h"
#include "platform/forms/info_form.h"
#include "platform/windows_paths.h"
#include "restore/forms/restore_form.h"
#include "restore/forms/restore_unpack_form.h"
#include "restore/forms/restore_wiz.h"
#include "restore/set_aside_journal.h"
#include "restore_archives.h"
#include "scripted_interaction.h"
#include "settings/options.h"
#include "support/wine_prefix_fixture.h"
#include "when_modal.h"

#include <QAction>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using restoretest::Files;

namespace {

// Encrypts every archive whose name does not end in .qvx; a test that wants such an archive to
// open must give the same text as the prompt's answer.
const std::string kPassword = "correct horse";

// Anna's identity with its message store, and the user's Favorites.
const char kUserHive[] = R"([Environment] 0
"TEMP"="C:\\temp"

[Identities\\{A1}] 0
"Username"="Anna"

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\Mail\\Anna"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Favorites"="C:\\users\\anna\\Favorites"
)";

// An archive of Anna's inbox, saved under another id, and of the Favorites.
Files Staged(const std::string& inbox, const std::string& link) {
    // The index names the files beside it in the archive: 0_0.dbx returns as Inbox.dbx and 0.fav
    // as Links.url. The saved id {A0} differs from {A1} in the hive, so only the user name Anna is
    // common to both.
    std::string index;
    for (const catalog::IndexEntry& line :
         {catalog::IndexEntry{"0_0.dbx", "Inbox.dbx", "{A0}", "0", "Anna"},
          catalog::IndexEntry{"#.fav", "", "16", "", ""}, catalog::IndexEntry{"0.fav", "Links.url", "32", "", ""}})
        index += catalog::FormatIndexLine(line) + "\r\n";
    // The keys must equal the first fields of the index lines, or unpacking reports a damaged
    // archive. The "#.fav" line has no file of its own.
    return {{"index.txt", index}, {"0_0.dbx", inbox}, {"0.fav", link}};
}

// The restore and its prompts answered from the keyboard: Enter on the
// wizard, Enter on the close-programs warning.
struct KeyboardThroughTheWizard {
    // The key goes to the focused control inside the wizard, as a real key press would, so the
    // test also depends on where the wizard puts its focus.
    WhenModal<restore::TRestoreWiz> wizard{
        [](restore::TRestoreWiz* window) { QTest::keyClick(window->focusWidget(), Qt::Key_Return); }};
    WhenModal<platform::TInfoForm> warning{
        [](platform::TInfoForm* window) { QTest::keyClick(window, Qt::Key_Return); }};
};

// Tries a real write instead of reading the permission bits, because those bits do not bind the
// superuser.
bool CanWriteInto(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    // O_EXCL makes the call fail if a file named probe is already there, so an existing file is
    // neither opened nor removed below.
    const int file = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
    if (file < 0)
        return false;
    ::close(file);
    // The probe must go, or it would stay behind in the backup folder under test.
    fs::remove(probe);
    return true;
}

}  // namespace

// Qt Test runs init before and cleanup after each test function, and once for each data row, so no
// row sees the files or settings of another. A slot ending in _data supplies the rows for the slot
// of the same name.
class RestoreCommandTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::HandMadePrefix> prefix;
    std::unique_ptr<app::TMainForm> form;
    // The platform layer holds a pointer to this member. init gives it a fresh value in place, so
    // the address stays the same for the whole run.
    ScriptedInteraction interaction;
    fs::path archives;

    // Follows TEMP in kUserHive, C:\temp. The tests check that this folder is gone after every
    // outcome, whether success, failure or cancel.
    fs::path Staging() const { return prefix->DriveC() / "temp" / "QUORVX33"; }
    // Must agree with Store Root in kUserHive, as Link must agree with the Favorites value there.
    fs::path Inbox() const { return prefix->DriveC() / "Mail" / "Anna" / "Inbox.dbx"; }
    fs::path Link() const { return prefix->DriveC() / "users" / "anna" / "Favorites" / "Links.url"; }

    // An archive in the backup folder, written at the given moment, so the
    // catalogue lists the later one first.
    void PlaceArchive(const std::string& name, const Files& files, std::int64_t modified) {
        const fs::path archive = archives / name;
        // The extension decides the form: .qvx is packed straight into place, while any other name
        // is packed in a temporary folder first and then encrypted into the backup folder.
        if (name.ends_with(".qvx")) {
            QVERIFY(restoretest::MakePlainArchive(archive, files));
        } else {
            testsupport::TemporaryFolder plain;
            QVERIFY(restoretest::MakePlainArchive(plain.Path() / "plain.qvx", files));
            QVERIFY(restoretest::Encrypt(plain.Path() / "plain.qvx", archive, kPassword));
        }
        // Access and modification time, both in whole seconds. Setting them explicitly keeps the
        // order of the list independent of how quickly the archives were written.
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        QCOMPARE(utimensat(AT_FDCWD, archive.c_str(), times, 0), 0);
    }

    // Call this after the archives are placed, since the list is filled by the time it returns. It
    // waits for the window to be active because keyboard focus, which the tests both use and
    // check, needs an active window.
    void ShowMainWindow() {
        form = std::make_unique<app::TMainForm>();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->ListView->setFocus();
    }

    // Restores by the way the row names: the Restore key, a double click, the
    // button, or the context menu.
    void StartRestore(const QString& how) {
        QTreeWidget* list = form->ListView;
        if (how == "key") {
            QTest::keyClick(list, Qt::Key_Backspace);
        } else if (how == "double click") {
            // Needs a current item, whose rectangle is in viewport coordinates; the clicks
            // therefore go to the viewport and not to the tree widget itself.
            const QPoint line = list->visualItemRect(list->currentItem()).center();
            // A double click is a press and release followed by the second press.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, line);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, line);
        } else if (how == "button") {
            QTest::mouseClick(form->findChild<QPushButton*>("RestoreBtn"), Qt::LeftButton);
        } else {
            // The menu is not opened. Its first entry is checked to be the restore action and is
            // then triggered directly.
            QCOMPARE(form->PopupMenu->actions().first(), form->RestoreAction);
            form->PopupMenu->actions().first()->trigger();
        }
    }

private slots:
    // The prefix comes first, because the user profiles and the host path of the backup folder are
    // both looked up in it. The options are global and some tests change them, so they are reset
    // here.
    void init() {
        prefix = std::make_unique<testsupport::HandMadePrefix>(kUserHive);
        mailenv::Users().Refresh();
        catalog::SetBackupRoot("C:\\Archives");
        archives = platform::ToHostPath(catalog::GetBackupFolder());
        fs::create_directories(archives);
        settings::Options = {};
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
    }

    // The window goes first, while the interaction object and the prefix it works with still
    // exist.
    void cleanup() {
        form.reset();
        platform::SetInteraction(nullptr);
        prefix.reset();
    }

    // Only the older archive changes its form; the newer one is plain in both rows.
    void wholeRestoreFromTheKeyboardOfTheArchiveInTheDetails_data() {
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << ".qvx";
        QTest::newRow("encrypted") << ".pak";
    }

    void wholeRestoreFromTheKeyboardOfTheArchiveInTheDetails() {
        QFETCH(QString, extension);
        // The two times are exactly one day apart, 1704531600 - 1704445200 = 86400 seconds, so the
        // newer archive takes the first row. Different contents show later which archive was
        // really restored.
        PlaceArchive("05-01-2024 09-00-00" + extension.toStdString(), Staged("older inbox", "older link"), 1704445200);
        PlaceArchive("06-01-2024 09-00-00.qvx", Staged("newer inbox", "newer link"), 1704531600);
        testsupport::WriteFile(Inbox(), "present inbox");
        interaction.answer = kPassword;
        ShowMainWindow();

        // Moves from the newer archive in the first row to the older one, so a restore that simply
        // took the first row would be caught below.
        QTest::keyClick(form->ListView, Qt::Key_Down);
        QCOMPARE(form->Details->Value(0), "05-01-2024 09-00-00" + extension);
        const QString shownTime = form->Details->Value(1);
        QString wizardDate;
        QSize wizardSize;
        // Reads the date and size before pressing Enter, while the wizard is still open. They are
        // compared only after the restore, once control is back in the test.
        const WhenModal<restore::TRestoreWiz> seeWizard([&](restore::TRestoreWiz* wizard) {
            wizardDate = QString::fromStdString(wizard->FBackupDate);
            wizardSize = wizard->size();
            QTest::keyClick(wizard->focusWidget(), Qt::Key_Return);
        });
        const WhenModal<platform::TInfoForm> goOn(
            [](platform::TInfoForm* warning) { QTest::keyClick(warning, Qt::Key_Return); });
        QTest::keyClick(form->ListView, Qt::Key_Backspace);

        // The message goes on to name the safety archive.
        QCOMPARE(interaction.messages.size(), std::size_t(1));
        QVERIFY(interaction.messages.front().starts_with("Information: Restore completed successfully"));
        // "older inbox" rules out both the inbox that was present and the archive in the first
        // row.
        QCOMPARE(testsupport::ReadFile(Inbox()), std::string("older inbox"));
        QCOMPARE(testsupport::ReadFile(Link()), std::string("older link"));
        QCOMPARE(interaction.prompts, extension == ".pak" ? 1 : 0);
        QCOMPARE(wizardDate, shownTime);
        // The wizard takes its size from the main window's minimum, less 12 pixels in each
        // direction.
        QCOMPARE(wizardSize, QSize(form->minimumWidth() - 12, form->minimumHeight() - 12));
        QVERIFY(!fs::exists(Staging()));
        QCOMPARE(form->focusWidget(), form->ListView);
        // The old data went behind the message: nothing is left beside what was replaced.
        for (const fs::path& folder : {Inbox().parent_path().parent_path(), Link().parent_path().parent_path()})
            for (const fs::directory_entry& entry : fs::directory_iterator(folder))
                QVERIFY2(entry.path().filename().string().find("(before restore") == std::string::npos,
                         entry.path().c_str());
        // No journal of set-aside data remains after a completed restore.
        QVERIFY(!fs::exists(restore::SetAsideJournalFile()));
    }

    // The promptStart column is the text already filled in when the password prompt opens.
    void passwordIsAskedForAnEncryptedArchiveOnly_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("remember");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("promptStart");
        QTest::newRow("plain, remembered, double click") << "double click"
                                                         << "a.qvx" << true << 0 << "";
        QTest::newRow("encrypted, not remembered, button") << "button"
                                                           << "a.pak" << false << 1 << "";
        QTest::newRow("encrypted, remembered, context menu") << "menu"
                                                             << "a.pak" << true << 1 << "kept secret";
    }

    // Cancelling the prompt, or the wizard, ends the restore with no message
    // and without the staging folder.
    void passwordIsAskedForAnEncryptedArchiveOnly() {
        QFETCH(QString, how);
        QFETCH(QString, archive);
        QFETCH(bool, remember);
        QFETCH(int, prompts);
        QFETCH(QString, promptStart);
        settings::Options.RememberPassword = remember;
        // Stored in every row, so the row with remember off shows that a stored password is not
        // offered unless the option is on.
        settings::Options.Password = "kept secret";
        PlaceArchive(archive.toStdString(), Staged("inbox", "link"), 1704445200);
        ShowMainWindow();
        // No answer is scripted for the prompt, so an encrypted archive ends there and this
        // handler stays idle. With a plain archive the wizard does open and Esc ends the restore.
        const WhenModal<restore::TRestoreWiz> cancelWizard(
            [](restore::TRestoreWiz* wizard) { QTest::keyClick(wizard->focusWidget(), Qt::Key_Escape); });

        StartRestore(how);

        QCOMPARE(interaction.prompts, prompts);
        QCOMPARE(QString::fromStdString(interaction.lastPromptStart), promptStart);
        if (prompts > 0)
            QCOMPARE(interaction.lastPromptOwner, form.get());
        QCOMPARE(cancelWizard.Acted(), prompts == 0);
        QCOMPARE(interaction.Messages(), QStringList{});
        QVERIFY(!fs::exists(Staging()));
        // The test wrote no inbox, so a file here could only have come from the restore.
        QVERIFY(!fs::exists(Inbox()));
    }

    // The step column says where the test interferes, and an empty step means nowhere. The message
    // column holds the start of the expected text; when it is empty, no message at all may appear.
    void eachEndOfUnpackOrRunHasItsMessage_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "a.pak"
                                        << "wrong horse"
                                        << ""
                                        << "Information: Unpacking failed: wrong password (error)";
        // Neither reaches the restore, which would empty the present inbox
        // and put nothing back.
        QTest::newRow("a file the index lists is missing")
            << "a.qvx"
            << ""
            << "renamed"
            << "Information: Unpacking failed: the archive is damaged (index.txt names \"0_0.dbx\", which the "
               "cabinet does not hold) (error)";
        // The expected text stops where the details of the damaged entry begin.
        QTest::newRow("a file size that lost a bit")
            << "a.qvx"
            << ""
            << "shrunk"
            << "Information: Unpacking failed: the archive is damaged (file entry ";
        QTest::newRow("archive gone since listed") << "gone.qvx"
                                                   << ""
                                                   << ""
                                                   << "Information: Nothing to restore";
        QTest::newRow("unpack cancelled") << "a.qvx"
                                          << ""
                                          << "unpack"
                                          << "";
        QTest::newRow("run cancelled") << "a.qvx"
                                       << ""
                                       << "run"
                                       << "Information: Restore aborted by user";
        QTest::newRow("run failed") << "a.qvx"
                                    << ""
                                    << "unwritable"
                                    << "Information: Restore failed";
    }

    void eachEndOfUnpackOrRunHasItsMessage() {
        QFETCH(QString, archive);
        QFETCH(QString, password);
        QFETCH(QString, step);
        QFETCH(QString, message);
        PlaceArchive(archive.toStdString(), Staged("saved inbox", "saved link"), 1704445200);
        if (step == "renamed" || step == "shrunk") {
            // One file entry of the cabinet spoiled: its name, or its size
            // (the 4 bytes 16 before the name) read as 3 instead of 11.
            std::string cabinet = testsupport::ReadFile(archives / archive.toStdString());
            // The closing zero byte finds the name in the cabinet's file entry and not a mention
            // of it in the index text, where other characters follow. Changing its third character
            // gives 0_9.dbx, of equal length, so nothing else in the cabinet moves. The size is
            // stored low byte first: "saved inbox" has 11 bytes, binary 1011, and clearing one bit
            // leaves 0011, which is 3.
            const std::size_t name = cabinet.find(std::string("0_0.dbx") + '\0');
            QVERIFY(name != std::string::npos);
            if (step == "renamed")
                cabinet[name + 2] = '9';
            else
                cabinet[name - 16] = 3;
            testsupport::WriteFile(archives / archive.toStdString(), cabinet);
        }
        testsupport::WriteFile(Inbox(), "present inbox");
        // A file where the Favorites folder goes: that component cannot be restored.
        if (step == "unwritable")
            testsupport::WriteFile(Link().parent_path(), "in the way");
        interaction.answer = password.toStdString();
        // The removal has to follow this call: the archive must be in the list and selected when
        // its file disappears.
        ShowMainWindow();
        if (archive == "gone.qvx")
            fs::remove(archives / "gone.qvx");

        // This handler and the next are set up in every row but press Esc only in their own step;
        // otherwise the window is left to finish by itself.
        const WhenModal<restore::TRestoreUnpackForm> cancelUnpack([step](restore::TRestoreUnpackForm* window) {
            if (step == "unpack")
                QTest::keyClick(window, Qt::Key_Escape);
        });
        const WhenModal<restore::TRestoreForm> cancelRun([step](restore::TRestoreForm* window) {
            if (step == "run")
                QTest::keyClick(window, Qt::Key_Escape);
        });
        const KeyboardThroughTheWizard keys;
        QTest::keyClick(form->ListView, Qt::Key_Backspace);

        const QStringList messages = interaction.Messages();
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            QVERIFY2(messages.first().startsWith(message), qPrintable(messages.first()));
        }
        // In the unwritable row only Favorites is blocked, so the inbox may rightly have been
        // replaced. In all other rows, a cancelled run included, it must hold its former contents.
        if (step != "unwritable") {
            QCOMPARE(testsupport::ReadFile(Inbox()), std::string("present inbox"));
        }
        QVERIFY(!fs::exists(Staging()));
    }

    void backupFolderWithoutWriteRightsStopsBeforeAnything() {
        PlaceArchive("a.qvx", Staged("inbox", "link"), 1704445200);
        ShowMainWindow();
        // Reading and searching stay allowed, so the archive can still be found and opened; only
        // writing is refused.
        fs::permissions(archives, fs::perms::owner_read | fs::perms::owner_exec);
        bool immutable = false;
        if (CanWriteInto(archives)) {
            // Rights do not stop the superuser; an immutable folder does.
            immutable = testsupport::RunCommand({"chattr", "+i", archives.string()}).exitCode == 0;
            if (!immutable || CanWriteInto(archives))
                QSKIP("this user can write into any folder");
        }
        QTest::keyClick(form->ListView, Qt::Key_Backspace);
        // Rights are given back before the checks, because a failed check returns at once and
        // would leave a folder that cannot be cleaned up. The immutable flag goes first, since the
        // rights of an immutable folder cannot be changed.
        if (immutable)
            testsupport::RunCommand({"chattr", "-i", archives.string()});
        fs::permissions(archives, fs::perms::owner_all);

        QCOMPARE(interaction.Messages(), QStringList{"Information: You are not authorized to restore data!"});
        QCOMPARE(interaction.messageKinds.front().first, platform::MessageIcon::Warning);
        QVERIFY(!fs::exists(Staging()));
    }

    // The backup folder exists but is empty, so there is no row to select and the restore key
    // leads to a hint instead.
    void withoutArchivesOrSelectionNothingStarts() {
        ShowMainWindow();
        QTest::keyClick(form->ListView, Qt::Key_Backspace);
        QCOMPARE(interaction.Messages(),
                 QStringList{"Information: Create at least one backup file using Backup button!"});
        QVERIFY(!fs::exists(Staging()));
    }
};

QTEST_MAIN(RestoreCommandTest)
#include "restore_command_test.moc"
