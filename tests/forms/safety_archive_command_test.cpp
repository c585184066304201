// The Restore command with its safety archive: the warning that names what
// the restore removes, the archive made before anything is written over, its
// mark in the catalogue, the way back through it, and a restore that does not
// begin when the archive cannot be made.

#include "app/forms/details_view.h"
#include "app/forms/main_form.h"
#include "app/forms/safety_archive_form.h"
#include "app/safety_archive_name.h"
#include "catalog/backup_folder.h"
#include "catalog/backup_index.h"
#include "mailenv/user_profiles.h"
#include "platform/forms/info_form.h"
#include "platform/windows_paths.h"
#include "restore/forms/restore_wiz.h"
#include "restore_archives.h"
#include "scripted_interaction.h"
#include "settings/options.h"
#include "when_modal.h"

#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

// Drives the main window's Restore command end to end with real key presses, against a hand-made
// prefix on disk and scripted answers to message boxes. Before each test a plain archive with an
// older letter is put in the backup folder, while My Documents holds an edited letter and a video
// that archive lacks. Backspace in the list starts the restore, whose modal windows run inside
// that key press, so the watchers that answer them are set up before it. Afterwards the tests
// compare the recorded messages, the archive names and the bytes on disk.
const char kUserHive[] = R"([Environment] 0
"TEMP"="C:\\temp"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Personal"="C:\\users\\anna\\Documents"
)";

// An older backup of My Documents: the letter, as it was then.
restoretest::Files OlderDocuments() {
    // The index names letter.txt but no video.mp4, so the video is the one file in the folder that
    // the restore would remove. Lines end in CR LF.
    std::string index;
    for (const catalog::IndexEntry& line :
         {catalog::IndexEntry{"#.doc", "", "16", "", ""}, catalog::IndexEntry{"0.doc", "letter.txt", "32", "", ""}})
        index += catalog::FormatIndexLine(line) + "\r\n";
    return {{"index.txt", index}, {"0.doc", "letter as it was"}};
}

// Enter on the wizard and on the close-programs warning, once each.
struct ThroughTheWizard {
    // Each watcher acts once and only on its own window type, so a second restore needs a new
    // ThroughTheWizard. The key goes to the widget that has the focus inside the wizard.
    WhenModal<restore::TRestoreWiz> wizard{
        [](restore::TRestoreWiz* window) { QTest::keyClick(window->focusWidget(), Qt::Key_Return); }};
    WhenModal<platform::TInfoForm> warning{
        [](platform::TInfoForm* window) { QTest::keyClick(window, Qt::Key_Return); }};
};

}  // namespace

class SafetyArchiveCommandTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::HandMadePrefix> prefix;
    std::unique_ptr<app::TMainForm> form;
    ScriptedInteraction interaction;
    // The backup folder as a host path, for direct checks on disk; init fills it in from the
    // catalogue's own setting.
    fs::path archives;
    // Made once for the test object and kept in memory, so that the file can be compared byte for
    // byte after it has been removed and brought back.
    std::string video = testsupport::RandomBytes(200000, 3);

    // The host's view of the folder that the user hive names as Personal; the two must stay in
    // step.
    fs::path Documents() const { return prefix->DriveC() / "users" / "anna" / "Documents"; }
    // Lies under the TEMP folder set in the user hive, so a change to either path has to be made
    // in both places.
    fs::path Staging() const { return prefix->DriveC() / "temp" / "QUORVX33"; }

    std::vector<std::string> ArchiveNames() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(archives))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives no fixed order, and the tests compare whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    void ShowMainWindow() {
        form = std::make_unique<app::TMainForm>();
        form->show();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->ListView->setFocus();
    }

private slots:
    // The prefix comes first, because the user list, the backup folder and the documents all
    // belong to it. The backup root is set before the folder is asked for and translated to a host
    // path.
    void init() {
        prefix = std::make_unique<testsupport::HandMadePrefix>(kUserHive);
        mailenv::Users().Refresh();
        catalog::SetBackupRoot("C:\\Archives");
        archives = platform::ToHostPath(catalog::GetBackupFolder());
        fs::create_directories(archives);
        QVERIFY(restoretest::MakePlainArchive(archives / "05-01-2024 09-00-00.qvx", OlderDocuments()));
        testsupport::WriteFile(Documents() / "letter.txt", "letter as edited since");
        testsupport::WriteFile(Documents() / "video.mp4", video);
        // Options are global, so they are put back to defaults lest one test's settings reach the
        // next.
        settings::Options = {};
        interaction = ScriptedInteraction();
        platform::SetInteraction(&interaction);
    }

    void cleanup() {
        // The window goes while the interaction and the prefix it works with are still in place.
        form.reset();
        platform::SetInteraction(nullptr);
        prefix.reset();
    }

    // The user is told what goes before it goes, and may stay in the wizard.
    void warningNamesWhatTheRestoreRemovesAndCancelStaysInTheWizard() {
        ShowMainWindow();
        interaction.replies = {platform::mrCancel};
        // Two watchers wait for the same wizard, told apart by the message list: this one acts
        // while it is empty, the one that leaves acts once the warning has been recorded and
        // answered with Cancel.
        const WhenModal<restore::TRestoreWiz> ok(
            [](restore::TRestoreWiz* window) { QTest::keyClick(window->focusWidget(), Qt::Key_Return); },
            [this](restore::TRestoreWiz*) { return interaction.messages.empty(); });
        const WhenModal<platform::TInfoForm> goOn(
            [](platform::TInfoForm* window) { QTest::keyClick(window, Qt::Key_Return); });
        bool stayedOpen = false;
        const WhenModal<restore::TRestoreWiz> leave(
            [&](restore::TRestoreWiz* window) {
                stayedOpen = window->isVisible();
                QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
            },
            [this](restore::TRestoreWiz*) { return !interaction.messages.empty(); });
        QTest::keyClick(form->ListView, Qt::Key_Backspace);

        QCOMPARE(interaction.messages.size(), std::size_t(1));
        const QString warning = interaction.Messages().first();
        QVERIFY2(warning.startsWith("Confirm: The restore replaces whole folders."), qPrintable(warning));
        // The video's 200000 bytes divided by 1024 give 195.3 KB. The letter is not counted, since
        // the archive holds a file of that name.
        QVERIFY2(warning.contains("My Documents (C:\\users\\anna\\Documents): 1 file (195.3 KB)\n    video.mp4"),
                 qPrintable(warning));
        QVERIFY2(warning.contains("They are kept in the safety archive"), qPrintable(warning));
        QCOMPARE(interaction.messageKinds.front(),
                 std::make_pair(platform::MessageIcon::Warning, platform::MessageButtons::OkCancel));
        QVERIFY(stayedOpen);
        QCOMPARE(testsupport::ReadFile(Documents() / "video.mp4"), video);
        // Cancel comes before the safety archive is made, so the older archive is still alone in
        // the folder.
        QCOMPARE(ArchiveNames(), std::vector<std::string>{"05-01-2024 09-00-00.qvx"});
    }

    // Restore, then restore the safety archive the catalogue lists: the
    // video and the edited letter are back, byte for byte, with their modes.
    void safetyArchiveIsListedWithItsMarkAndRestoringItUndoesTheRestore() {
        ::chmod((Documents() / "video.mp4").c_str(), 0444);
        ShowMainWindow();
        {
            // The watchers live only for this block; the second restore below makes its own pair.
            const ThroughTheWizard keys;
            QTest::keyClick(form->ListView, Qt::Key_Backspace);
        }
        QCOMPARE(interaction.messages.size(), std::size_t(2));
        QVERIFY(
            interaction.messages[1].starts_with("Information: Restore completed successfully\n\nWhat was there "
                                                "before the restore is kept in the archive \"C:\\Archives\\"));
        QVERIFY(!fs::exists(Documents() / "video.mp4"));
        QCOMPARE(testsupport::ReadFile(Documents() / "letter.txt"), std::string("letter as it was"));

        const std::vector<std::string> names = ArchiveNames();
        QCOMPARE(names.size(), std::size_t(2));
        // The names are sorted as text, not by time, so the new archive can stand before or after
        // the old one.
        const std::string& safety = names[0].starts_with("05-01-2024") ? names[1] : names[0];
        QCOMPARE(app::RestoredArchiveOf(safety), std::optional<std::string>("05-01-2024 09-00-00"));
        QVERIFY2(interaction.messages[1].find(safety) != std::string::npos, interaction.messages[1].c_str());
        // The catalogue lists it first, marked.
        QVERIFY(form->ListView->topLevelItem(0)->text(0).contains("(before restoring "));
        // The details show the safety archive, so the next Backspace is expected to restore that
        // one and not the older archive.
        QCOMPARE(form->Details->Value(0).toStdString(), safety);

        interaction.messages.clear();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->ListView->setFocus();
        {
            const ThroughTheWizard keys;
            QTest::keyClick(form->ListView, Qt::Key_Backspace);
        }
        // One message this time, with no warning before it: the folder now holds only letter.txt,
        // which the safety archive has too, so nothing would be removed.
        QVERIFY2(interaction.messages.size() == 1 &&
                     interaction.messages[0].starts_with("Information: Restore completed successfully"),
                 qPrintable(interaction.Messages().join(" | ")));
        QCOMPARE(testsupport::ReadFile(Documents() / "video.mp4"), video);
        QCOMPARE(testsupport::ReadFile(Documents() / "letter.txt"), std::string("letter as edited since"));
        struct stat info;
        QCOMPARE(::stat((Documents() / "video.mp4").c_str(), &info), 0);
        // The mask 0222 picks out the write bits: 0444 leaves 0, while a file brought back as 0644
        // would leave 0200 and fail.
        QCOMPARE(info.st_mode & 0222, 0u);
    }

    // Nothing is written over when the safety archive fails; the user reads why.
    void restoreDoesNotBeginWhenTheSafetyArchiveCannotBeMade() {
        ShowMainWindow();
        // Held back until the failure is in place: a file where the safety
        // archive stages its copies.
        const WhenModal<app::TSafetyArchiveForm> block(
            [this](app::TSafetyArchiveForm* window) {
                // Stopping the timer keeps the archive from starting while the obstacle is
                // written; starting it again lets the attempt run into it.
                window->Timer->stop();
                testsupport::WriteFile(Staging() / "Safety archive", "in the way");
                window->Timer->start();
            },
            [](app::TSafetyArchiveForm* window) { return window->Timer->isActive(); });
        const ThroughTheWizard keys;
        QTest::keyClick(form->ListView, Qt::Key_Backspace);

        // Shows that the obstacle really was put in place, so the failure read below is not taken
        // from a run it never touched.
        QVERIFY(block.Acted());
        QCOMPARE(interaction.messages.size(), std::size_t(2));
        const std::string& failure = interaction.messages[1];
        QVERIFY2(failure.starts_with("Information: The restore did not begin, and nothing was changed: the safety "
                                     "archive"),
                 failure.c_str());
        QVERIFY2(failure.ends_with("(error)"), failure.c_str());
        QCOMPARE(testsupport::ReadFile(Documents() / "video.mp4"), video);
        QCOMPARE(testsupport::ReadFile(Documents() / "letter.txt"), std::string("letter as edited since"));
        QCOMPARE(ArchiveNames(), std::vector<std::string>{"05-01-2024 09-00-00.qvx"});
        // The failed attempt must also clear its staging folder, including the file put in the
        // way.
        QVERIFY(!fs::exists(Staging()));
    }
};

QTEST_MAIN(SafetyArchiveCommandTest)
#include "safety_archive_command_test.moc"
