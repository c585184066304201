// The safety archive on real data: an older archive is restored over a prefix
// that changed since (a new video in My Documents, changed files, modes,
// registry values and address book), and restoring the safety archive made
// before that restore gives every byte back. A safety archive that cannot be
// made changes nothing.

#include "app/safety_archive.h"
#include "app/safety_archive_name.h"
#include "archive/backup_crypt.h"
#include "archive/cab_compressor.h"
#include "backup/backup_run.h"
#include "backup/staging_engine_folders.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "mailenv/identities.h"
#include "mailenv/registry_dump.h"
#include "mailenv/user_profiles.h"
#include "platform/path_helpers.h"
#include "platform/registry/registry.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "restore/restore_removals.h"
#include "restore/restore_run.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"
#include "support/whole_backup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace platform::registry;

const std::string kId = "{A1}";
// This key lies inside the branch that Take() dumps, so the rule changes made by ChangeEverything
// show up in a snapshot.
const std::string kRules = "Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0\\Rules\\Mail";
// Unpack is given this in both runs of the round trip but uses it only when the archive has the
// encrypted extension.
const std::string kPassword = "correct horse";

// Every key the components dump exists: a restore that writes a key which was
// not there adds it, and a restore merges, so restoring the safety archive
// would not take an added key away again.
const char kUserHive[] = R"([Environment] 0
"TEMP"="C:\\temp"

[Identities\\{A1}] 0
"Username"="Anna"

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"="C:\\Mail\\Anna"

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0\\Rules\\Mail] 0
"Rule1"="move to Work"

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0\\Block Senders] 0

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0\\Columns] 0

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0\\Dont Show Dialogs] 0

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0\\Mail] 0

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0\\MailNote] 0

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0\\News] 0

[Identities\\{A1}\\Software\\Microsoft\\Outlook Express\\5.0\\signatures] 0

[Identities\\{A1}\\Software\\Microsoft\\Internet Account Manager\\Accounts] 0

[Software\\Microsoft\\WAB\\WAB4\\Wab File Name] 0
@="C:\\users\\anna\\Address Book\\anna.wab"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Favorites"="C:\\users\\anna\\Favorites"
"Personal"="C:\\users\\anna\\Documents"
)";

void WriteText(const std::string& key, const std::string& name, const std::string& text) {
    TRegistry registry(KEY_ALL_ACCESS);
    // The assertion below returns from this helper alone: a caller carries on after a failed open,
    // although the test is marked as failed.
    registry.RootKey = HKEY_CURRENT_USER;
    ASSERT_TRUE(registry.OpenKey(key, true));
    registry.WriteString(name, text);
}

// Everything a restore could touch, as bytes: files with their modes, the
// identity's registry branch as a dump.
struct Snapshot {
    std::map<std::string, std::string> files;
    // Keyed by full host path, folders included, unlike the files above, whose keys are relative
    // to their tree.
    std::map<std::string, unsigned> modes;
    std::string registry;
    // Member by member, so one changed byte, mode bit or registry value makes two snapshots
    // differ.
    bool operator==(const Snapshot&) const = default;
};

// Gives each test a prefix of its own with one identity, a message store, documents, favorites and
// an address book, and the steps the tests are built from: back up, change, take a snapshot,
// unpack. Tests run them in that order, since a plan can only be read from an archive that has
// been unpacked into the staging folder.
class SafetyArchiveTest : public ::testing::Test {
protected:
    // Held by pointer so that TearDown can choose the moment it goes, after the staging folder has
    // been removed.
    std::unique_ptr<testsupport::HandMadePrefix> prefix;
    fs::path archives;

    fs::path C() const { return prefix->DriveC(); }
    fs::path Documents() const { return C() / "users" / "anna" / "Documents"; }
    fs::path Store() const { return C() / "Mail" / "Anna"; }
    fs::path AddressBook() const { return C() / "users" / "anna" / "Address Book" / "anna.wab"; }
    fs::path Staging() const { return platform::ToHostPath(backup::StagingFolderPath()); }

    void SetUp() override {
        prefix = std::make_unique<testsupport::HandMadePrefix>(kUserHive);
        // The user list has to follow the prefix just created, because the prefix of the test
        // before is gone by now.
        mailenv::Users().Refresh();
        // The root is set before the backup folder is asked for, as the host path below is derived
        // from it. The folder lies outside the two trees Take() reads, so a new archive does not
        // count as a change to the prefix.
        catalog::SetBackupRoot("C:\\Archives");
        archives = platform::ToHostPath(catalog::GetBackupFolder());
        fs::create_directories(archives);
        testsupport::WriteFile(Store() / "Inbox.dbx", "inbox as backed up");
        testsupport::WriteFile(Documents() / "letter.txt", "letter as backed up");
        testsupport::WriteFile(Documents() / "Old" / "note.txt", "note as backed up");
        testsupport::WriteFile(C() / "users" / "anna" / "Favorites" / "Links.url", "link");
        testsupport::WriteFile(AddressBook(), "address book as backed up");
    }

    void TearDown() override {
        // Goes first, while the prefix that its Windows path leads into still exists.
        backup::RemoveStagingFolder();
        prefix.reset();
    }

    // An ordinary backup of everything, as the Backup command makes it.
    std::string BackUpEverything(const backup::BackupEncryption& encryption) {
        // Owns the compressor, which is deleted with it on return. The run is declared later and
        // so is destroyed earlier, before the compressor it works with.
        QObject owner;
        auto* compressor = new archive::TCabCompressor(&owner);
        compressor->Loaded();
        backup::BackupRun run(*compressor, {{}, [](int) {}, [] { return false; }},
                              {encryption.encrypt, encryption.password});
        std::vector<std::string> identities;
        mailenv::GetIdentityList(identities);
        EXPECT_EQ(run.Execute(backup::WholeBackupTree(identities), catalog::MakeBackupFileName()),
                  backup::BackupOutcome::Completed)
            << run.Error();
        return run.ArchivePath();
    }

    // What has changed since the backup.
    void ChangeEverything() {
        testsupport::WriteFile(Store() / "Inbox.dbx", "inbox with new mail");
        testsupport::WriteFile(Store() / "Sent.dbx", "sent since");
        testsupport::WriteFile(Documents() / "letter.txt", "letter edited since");
        // Set after the contents are written: the mode becomes 0440, and an ordinary user could
        // not open the file for writing any more.
        fs::permissions(Documents() / "letter.txt", fs::perms::owner_read | fs::perms::group_read);
        // Random bytes hardly shrink, and a cabinet holds its data in blocks of at most 32768
        // bytes before compression, so 300000 bytes take up at least ten blocks.
        testsupport::WriteFile(Documents() / "video.mp4", testsupport::RandomBytes(300000, 7));
        testsupport::WriteFile(Documents() / "New" / "plan.txt", "plan made since");
        testsupport::WriteFile(AddressBook(), "address book with new friends");
        // One value is altered and one is added. The older archive knows nothing of Rule2, so the
        // final comparison of the registry covers both kinds of change.
        WriteText(kRules, "Rule1", "move to Archive");
        WriteText(kRules, "Rule2", "a rule added since");
    }

    // Reads the user folders and the message store, the places where ChangeEverything edits files,
    // and dumps the identity's branch. Two results can be compared directly as long as nothing
    // else writes there between the calls.
    Snapshot Take() const {
        Snapshot snapshot;
        snapshot.files = testsupport::ReadTree(C() / "users");
        // The prefix on the key keeps a store file apart from a file of the same relative path
        // under users.
        for (const auto& [path, contents] : testsupport::ReadTree(Store()))
            snapshot.files["store/" + path] = contents;
        for (const fs::path& root : {C() / "users", Store()})
            for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
                snapshot.modes[entry.path().string()] = static_cast<unsigned>(entry.status().permissions());
        // The dump goes to the root of the drive, outside both trees, so taking a snapshot does
        // not alter the next one.
        EXPECT_TRUE(mailenv::SaveRegistryBranch("C:\\branch.dump", "HKEY_CURRENT_USER\\Identities\\" + kId, true));
        snapshot.registry = testsupport::ReadFile(C() / "branch.dump");
        return snapshot;
    }

    // The archive's files in a fresh staging folder, decrypted first when it is encrypted.
    std::string Unpack(const std::string& archive, const std::string& password) {
        // Clears what an earlier archive left, so that the index and the files in the folder
        // belong to this archive alone. Whatever was unpacked before is gone after this call.
        backup::RemoveStagingFolder();
        const std::string staging = backup::PrepareStagingFolder() + "\\";
        fs::path cabinet = platform::ToHostPath(archive);
        if (catalog::HasEncryptedExtensionIgnoringCase(archive)) {
            // The decrypted copy lies outside the staging folder, so it is not mistaken for a part
            // of the archive.
            const fs::path plain = prefix->Folder() / "plain.qvx";
            EXPECT_TRUE(archive::DecryptHostFile(cabinet, plain, password));
            cabinet = plain;
        }
        testsupport::UnpackCabinet(cabinet, Staging());
        return staging;
    }

    std::vector<std::string> ArchiveNames() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(archives))
            names.push_back(entry.path().filename().string());
        // A directory is listed in no fixed order; sorting lets two lists be compared as a whole.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The parameter says whether both archives, the older one and the safety archive, are encrypted.
class SafetyArchiveRoundTrip : public SafetyArchiveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SafetyArchiveRoundTrip, RestoringTheSafetyArchiveGivesBackWhatTheRestoreReplaced) {
    const bool encrypted = GetParam();
    const backup::BackupEncryption encryption(encrypted, encrypted ? kPassword : "");
    const std::string older = BackUpEverything(encryption);
    // Keeps what follows the last backslash. Were there none, npos + 1 would wrap to 0 and the
    // whole string would be kept.
    const std::string olderName = older.substr(older.find_last_of('\\') + 1);
    ChangeEverything();
    const Snapshot before = Take();

    const std::string staging = Unpack(older, kPassword);
    // The same plan serves the safety archive and the restore, so what is saved is chosen by the
    // very ticks and mappings that decide what is written over.
    const testsupport::IndexPlan plan = testsupport::PlanFromIndex(staging);
    const app::SafetyArchiveResult safety =
        app::MakeSafetyArchive(plan.Roots, plan.Mappings, olderName, encryption, {});
    ASSERT_EQ(safety.Outcome, app::SafetyOutcome::Made) << safety.Reason;
    const std::string safetyName = safety.ArchivePath.substr(safety.ArchivePath.find_last_of('\\') + 1);
    // The time read back is the older archive's name without its extension, which ties the safety
    // archive to the restore it was made for.
    EXPECT_EQ(app::RestoredArchiveOf(safetyName), catalog::SetFileExtension(olderName, ""));
    EXPECT_EQ(catalog::HasEncryptedExtensionExactCase(safetyName), encrypted);
    // Checked before the restore starts, so that a change made here is not put down to the
    // restore.
    EXPECT_EQ(Take(), before) << "making the safety archive changed something";

    ASSERT_EQ(restore::RestoreAll(plan.Roots, plan.Mappings, staging, {}).Outcome, platform::mrOk);
    // Shows that the restore really replaced the changed state; without this, a restore that did
    // nothing would pass the final comparison.
    EXPECT_FALSE(fs::exists(Documents() / "video.mp4"));
    EXPECT_EQ(testsupport::ReadFile(Documents() / "letter.txt"), "letter as backed up");

    // This empties the staging folder of the older archive, which is possible only now that its
    // restore has finished.
    const std::string undoStaging = Unpack(safety.ArchivePath, kPassword);
    const testsupport::IndexPlan undo = testsupport::PlanFromIndex(undoStaging);
    ASSERT_EQ(restore::RestoreAll(undo.Roots, undo.Mappings, undoStaging, {}).Outcome, platform::mrOk);
    // Files and registry must match byte for byte, but modes only in the owner's bits: letter.txt
    // was 0440 before, so 0400 has to come back. A path that has disappeared makes at() throw,
    // which fails the test as well.
    const Snapshot after = Take();
    EXPECT_EQ(after.files, before.files);
    // Windows keeps one mode bit of a file (read-only), and the restore
    // writes its files for their owner alone: the owner's rights come back.
    for (auto& [path, mode] : before.modes)
        EXPECT_EQ(after.modes.at(path) & 0700, mode & 0700) << path;
    EXPECT_EQ(after.registry, before.registry);
}

INSTANTIATE_TEST_SUITE_P(PlainAndEncrypted, SafetyArchiveRoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Encrypted" : "Plain"; });

// The safety archive holds exactly what the restore writes over: the
// components chosen, of the present identity the mapping leads to.
TEST_F(SafetyArchiveTest, HoldsOnlyWhatTheRestoreWritesOver) {
    const std::string older = BackUpEverything({});
    const std::string staging = Unpack(older, "");
    testsupport::IndexPlan plan = testsupport::PlanFromIndex(staging);
    // Only Anna's messages and My Documents stay ticked.
    const std::function<void(std::vector<restore::RestoreNode>&)> tick = [&](std::vector<restore::RestoreNode>& nodes) {
        // Only leaves have their tick rewritten; nodes with children keep theirs and pass the walk
        // on. On a leaf the recursive call finds an empty list and returns at once.
        for (restore::RestoreNode& node : nodes) {
            if (node.Children.empty())
                node.Checked =
                    node.Kind == catalog::ComponentKind::Messages || node.Kind == catalog::ComponentKind::MyDocuments;
            tick(node.Children);
        }
    };
    tick(plan.Roots);

    // The name given as the restored archive holds no time, so the mark read back below is an
    // empty string.
    const app::SafetyArchiveResult safety = app::MakeSafetyArchive(plan.Roots, plan.Mappings, "x.qvx", {}, {});
    ASSERT_EQ(safety.Outcome, app::SafetyOutcome::Made) << safety.Reason;
    const std::string safetyName = safety.ArchivePath.substr(safety.ArchivePath.find_last_of('\\') + 1);
    EXPECT_EQ(app::RestoredArchiveOf(safetyName), "");
    // Refills the same staging folder, so the path kept from the first call now leads to the index
    // of the safety archive.
    Unpack(safety.ArchivePath, "");
    std::set<std::string> extensions;
    for (const std::string& line : catalog::LoadIndexFile(platform::JoinPath(staging, catalog::kIndexFileName))) {
        const catalog::IndexEntry entry = catalog::ParseIndexLine(line);
        extensions.insert(catalog::StagedNameExtension(entry.StagedName));
        // Lines that carry a user name belong to an identity, and must name the one present in the
        // prefix, where the mapping leads.
        if (!entry.UserName.empty()) {
            EXPECT_EQ(entry.IdOrAttr, kId);
        }
    }
    // Compared as a whole set: a component that was not ticked would add an extension, and a
    // ticked one left out would lack its own.
    EXPECT_EQ(extensions, (std::set<std::string>{".dbx", ".doc"}));
}

TEST_F(SafetyArchiveTest, NothingToKeepWhenTheRestoreWritesOverNothingThatExists) {
    const std::string older = BackUpEverything({});
    const std::string staging = Unpack(older, "");
    testsupport::IndexPlan plan = testsupport::PlanFromIndex(staging);
    plan.Mappings.clear();  // the identity's components are not restored
    // With the identity left out by the cleared mappings, these three are the remaining things the
    // restore could write over. The plan was read beforehand and still names them.
    fs::remove_all(Documents());
    fs::remove_all(C() / "users" / "anna" / "Favorites");
    fs::remove(AddressBook());

    EXPECT_EQ(app::MakeSafetyArchive(plan.Roots, plan.Mappings, "x.qvx", {}, {}).Outcome,
              app::SafetyOutcome::NothingToKeep);
    // The one archive is the ordinary backup made at the start.
    EXPECT_EQ(ArchiveNames().size(), 1u);
}

// A failure on the way leaves the backup folder and the prefix as they were,
// and says why.
TEST_F(SafetyArchiveTest, OneThatCannotBeMadeChangesNothing) {
    const std::string older = BackUpEverything({});
    ChangeEverything();
    const std::string staging = Unpack(older, "");
    const testsupport::IndexPlan plan = testsupport::PlanFromIndex(staging);
    // Taken before the obstacle is put into the staging folder. That file is still there at the
    // second snapshot, so the two can be equal only because staging lies outside the trees Take()
    // reads.
    const Snapshot before = Take();
    const std::vector<std::string> archivesBefore = ArchiveNames();
    // A file where the safety archive stages its copies.
    testsupport::WriteFile(Staging() / "Safety archive", "in the way");

    const app::SafetyArchiveResult safety = app::MakeSafetyArchive(plan.Roots, plan.Mappings, "x.qvx", {}, {});
    EXPECT_EQ(safety.Outcome, app::SafetyOutcome::Failed);
    EXPECT_NE(safety.Reason, "");
    // Equal lists of names mean that no half-written archive stays behind either.
    EXPECT_EQ(ArchiveNames(), archivesBefore);
    EXPECT_EQ(Take(), before);
    const std::string text = app::SafetyArchiveFailedText(safety);
    EXPECT_NE(text.find("nothing was changed"), std::string::npos) << text;
    EXPECT_NE(text.find(safety.Reason), std::string::npos) << text;
    // The unpacked archive the restore needs is still there.
    EXPECT_TRUE(fs::exists(Staging() / "index.txt"));
}

TEST_F(SafetyArchiveTest, CancelledOneLeavesNoArchive) {
    const std::string older = BackUpEverything({});
    const std::string staging = Unpack(older, "");
    const testsupport::IndexPlan plan = testsupport::PlanFromIndex(staging);
    const std::vector<std::string> archivesBefore = ArchiveNames();
    // Counts the progress calls. The first two answer true and the third false, and from then on
    // the second callback answers true, so both tell the same story. A run with fewer than three
    // progress calls would not be cancelled, and the test would fail.
    int calls = 0;
    const app::SafetyArchiveResult safety =
        app::MakeSafetyArchive(plan.Roots, plan.Mappings, "x.qvx", {},
                               {[&](const std::string&, int) { return ++calls < 3; }, [&] { return calls >= 3; }});
    EXPECT_EQ(safety.Outcome, app::SafetyOutcome::Cancelled);
    EXPECT_EQ(ArchiveNames(), archivesBefore);
}

}  // namespace

int main(int argc, char** argv) {
    // Created before any test and alive until the last has ended, as the backup code uses Qt
    // objects; hence a main of its own here.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
