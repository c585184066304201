/*
 * Checks that unpacking a backup ends in the right modal result and leaves the right files on
 * disk, for plain and encrypted archives. The source archives are built once into originals; every
 * test row then gets a fresh prefix with empty backup and staging folders and, unless it tests a
 * missing archive, a copy of one of them. Unpack is given Windows paths, while the checks read the
 * same folders through host paths. Here mrOk means unpacked, mrCancel failed, mrNo no archive to
 * restore and mrAbort stopped by the user.
 */
#include "restore/forms/restore_unpack_form.h"
#include "restore_archives.h"
#include "when_modal.h"

#include "platform/user_interaction.h"

#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

namespace fs = std::filesystem;
using restoretest::Files;

namespace {

const std::string kPassword = "correct horse";
const std::string kBaseName = "01-02-2024 10-00-00";

// What a backup run stages: an index, a message store bigger than one
// encryption chunk and a few small files.
Files StagedFiles() {
    // The literals break after some \x03 because a hex escape swallows each hex digit that
    // follows: "\x030" or "\x03C" would be read as one character. This is called once to pack and
    // again to compare, so it must give equal content each time.
    return {{"index.txt",
             "0_0.dbx\x03Inbox.dbx\x03{A}\x03"
             "0\x03Main\r\n"
             "0.acc\x03Identities\\{A}\x03{A}\x03"
             "0\x03Main\r\n"
             "ab.wab\x03"
             "C:\\Main.wab\x03\x03\x03\r\n"},
            {"0_0.dbx", testsupport::RandomBytes(3 << 20, 7)},
            {"0.acc", "REGEDIT4\r\n"},
            {"ab.wab", std::string(1000, 'w')}};
}

}  // namespace

// Slots ending in _data fill the rows for the slot of the same name. QtTest runs init and cleanup
// around each row, so no row sees another's files.
class RestoreUnpackFormTest : public QObject {
    Q_OBJECT

    testsupport::TemporaryFolder originals;
    // Null outside a test: BackupFolder and StagingFolder may be called only between init and
    // cleanup.
    std::unique_ptr<testsupport::HandMadePrefix> prefix;

    fs::path BackupFolder() const { return prefix->DriveC() / "Backups"; }
    fs::path StagingFolder() const { return prefix->DriveC() / "temp" / "QUORVX33"; }

    // The archive named name in the backup folder, copied from the originals.
    std::string PlaceArchive(const std::string& original, const std::string& name) {
        // copy_file throws if the target exists, so a name can be placed once per row. Copying
        // keeps originals intact whatever the unpacking does to its archive.
        fs::copy_file(originals.Path() / original, BackupFolder() / name);
        return "C:\\Backups\\" + name;
    }

    // The folder here must stay the one StagingFolder names, or the checks would look at an empty
    // place.
    int Unpack(const std::string& archive, const std::string& password) {
        return restore::UnpackBackup(archive, "C:\\temp\\QUORVX33\\", password);
    }

    // The outcome, keeping why it failed.
    int Unpack(const std::string& archive, const std::string& password, std::string& reason) {
        return restore::UnpackBackup(archive, "C:\\temp\\QUORVX33\\", password, reason);
    }

private slots:
    // Order matters: the encrypted, damaged and cut archives are all derived from plain.qvx.
    void initTestCase() {
        QVERIFY(restoretest::MakePlainArchive(originals.Path() / "plain.qvx", StagedFiles()));
        QVERIFY(restoretest::Encrypt(originals.Path() / "plain.qvx", originals.Path() / "encrypted.pak", kPassword));
        const std::string plain = testsupport::ReadFile(originals.Path() / "plain.qvx");
        std::string damaged = plain;
        // XOR with a nonzero value is sure to change the byte. For 1000 bytes it hits index 750,
        // while the cut archive below keeps the first 600.
        damaged[damaged.size() * 3 / 4] ^= 0x55;
        testsupport::WriteFile(originals.Path() / "damaged.qvx", damaged);
        testsupport::WriteFile(originals.Path() / "cut.qvx", plain.substr(0, plain.size() * 3 / 5));
        testsupport::WriteFile(originals.Path() / "text.qvx", "not a cabinet at all");
    }

    void init() {
        prefix = std::make_unique<testsupport::HandMadePrefix>("");
        fs::create_directories(BackupFolder());
        fs::create_directories(StagingFolder());
    }

    void cleanup() { prefix.reset(); }

    void unpacksEveryEntryPlainOrEncrypted_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("extension");
        QTest::newRow("plain") << "plain.qvx"
                               << ".qvx";
        QTest::newRow("encrypted") << "encrypted.pak"
                                   << ".pak";
        QTest::newRow("encrypted, extension in capitals") << "encrypted.pak"
                                                          << ".PAK";
    }

    void unpacksEveryEntryPlainOrEncrypted() {
        QFETCH(QString, original);
        QFETCH(QString, extension);
        const std::string archive = PlaceArchive(original.toStdString(), kBaseName + extension.toStdString());
        // The comparison is case-sensitive, but ".PAK" still counts as encrypted since it differs
        // from ".qvx".
        const bool encrypted = extension != ".qvx";
        // The twin has the name of the archive with the plain extension. The count of one file
        // below proves that it is gone after unpacking.
        if (encrypted)
            testsupport::WriteFile(BackupFolder() / (kBaseName + ".qvx"), "a stale plain twin");

        // The plain row passes the password too: one that isn't needed must do no harm.
        QCOMPARE(Unpack(archive, kPassword), platform::mrOk);

        QVERIFY(restoretest::FilesIn(StagingFolder()) == StagedFiles());
        const Files left = restoretest::FilesIn(BackupFolder());
        QCOMPARE(left.size(), 1u);
        QCOMPARE(left.begin()->first, kBaseName + extension.toStdString());
    }

    // The reason is matched as a part of the message, so the texts ending in "(" leave open what
    // follows the bracket.
    void failuresEndAsFailedWithNothingUnpacked_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "encrypted.pak"
                                        << "a.pak"
                                        << "wrong horse"
                                        << "wrong password";
        QTest::newRow("no password") << "encrypted.pak"
                                     << "a.pak"
                                     << ""
                                     << "no password";
        QTest::newRow("not a cabinet") << "text.qvx"
                                       << "a.qvx"
                                       << ""
                                       << "the archive is damaged (";
        // The same text under .pak must be reported as damaged, not as a wrong password, though a
        // password is given.
        QTest::newRow("encrypted text") << "text.qvx"
                                        << "a.pak" << kPassword.c_str() << "the archive is damaged (";
    }

    void failuresEndAsFailedWithNothingUnpacked() {
        QFETCH(QString, original);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        const std::string archive = PlaceArchive(original.toStdString(), name.toStdString());
        std::string kept;
        QCOMPARE(Unpack(archive, password.toStdString(), kept), platform::mrCancel);
        QVERIFY2(kept.find(reason.toStdString()) != std::string::npos, kept.c_str());
        // Nothing may be staged, and the single file left in the backup folder is the archive
        // itself, so no half-made decrypted file stays behind.
        QVERIFY(restoretest::FilesIn(StagingFolder()).empty());
        QCOMPARE(restoretest::FilesIn(BackupFolder()).size(), 1u);
    }

    // The worker finds the fault: what it unpacked before is no archive to
    // restore from, so the step fails instead of handing it on.
    void aDamagedOrCutCabinetFailsOnTheWorker_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("reason");
        QTest::newRow("checksum mismatch") << "damaged.qvx"
                                           << "checksum mismatch";
        QTest::newRow("cut short") << "cut.qvx"
                                   << "but the file holds";
    }

    void aDamagedOrCutCabinetFailsOnTheWorker() {
        QFETCH(QString, original);
        QFETCH(QString, reason);
        std::string kept;
        QCOMPARE(Unpack(PlaceArchive(original.toStdString(), "a.qvx"), "", kept), platform::mrCancel);
        QVERIFY2(kept.find(reason.toStdString()) != std::string::npos, kept.c_str());
        // Only the full set is ruled out: entries unpacked before the fault may remain, unlike in
        // the failures above.
        QVERIFY(restoretest::FilesIn(StagingFolder()) != StagedFiles());
    }

    // Both rows run with an empty password. The encrypted one must still give mrNo, so a missing
    // file takes precedence over a missing password.
    void aMissingArchiveIsNothingToRestoreEvenWithoutPassword_data() {
        QTest::addColumn<QString>("archive");
        QTest::newRow("plain") << "C:\\Backups\\missing.qvx";
        QTest::newRow("encrypted") << "C:\\Backups\\missing.pak";
    }

    void aMissingArchiveIsNothingToRestoreEvenWithoutPassword() {
        QFETCH(QString, archive);
        QCOMPARE(Unpack(archive.toStdString(), ""), platform::mrNo);
    }

    void cancelEndsAsAbortedNeverAsFailed_data() {
        QTest::addColumn<QString>("original");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel while decrypting") << "encrypted.pak"
                                                 << "Decrypting" << false;
        QTest::newRow("Esc while decrypting") << "encrypted.pak"
                                              << "Decrypting" << true;
        QTest::newRow("Cancel while unpacking") << "plain.qvx"
                                                << "Unpacking" << false;
        QTest::newRow("Esc while unpacking") << "plain.qvx"
                                             << "Unpacking" << true;
    }

    void cancelEndsAsAbortedNeverAsFailed() {
        QFETCH(QString, original);
        QFETCH(QString, step);
        QFETCH(bool, escape);
        // The extension is carried over, "encrypted.pak" becoming "a.pak", because a changed one
        // would make the archive be handled as the other kind.
        const std::string archive =
            PlaceArchive(original.toStdString(), "a" + fs::path(original.toStdString()).extension().string());
        // Set up before Unpack, which returns only once the form is done. The second function
        // picks the moment by the step named in the title, so the encrypted rows stop at
        // decrypting and not later.
        const WhenModal<restore::TRestoreUnpackForm> cancel(
            [escape](restore::TRestoreUnpackForm* form) {
                if (escape)
                    QTest::keyClick(form, Qt::Key_Escape);
                else
                    QTest::mouseClick(form->CancelBtn, Qt::LeftButton);
            },
            [step](restore::TRestoreUnpackForm* form) { return form->Title->title().contains(step); });
        QCOMPARE(Unpack(archive, kPassword), platform::mrAbort);
        // After a cancelled decryption no plain a.qvx may be left. In the plain rows a.qvx is the
        // archive itself, hence the exception.
        QVERIFY(!fs::exists(BackupFolder() / "a.qvx") || original == "plain.qvx");
    }
};

QTEST_MAIN(RestoreUnpackFormTest)
#include "restore_unpack_form_test.moc"
