// Backups larger than one cabinet: the run writes a cabinet set, whose parts
// cabextract and our reader both read from the first, and which the
// catalogue, deleting, retention and the check treat as one archive. The
// cabinet limits are lowered so that a set of a few parts takes little data.

#include "catalog/archive_parts.h"

#include "app/archive_retention.h"
#include "app/backup_catalogue.h"
#include "archive/cab_compressor.h"
#include "backup/backup_run.h"
#include "backup/staging_engine_folders.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "platform/windows_paths.h"
#include "restore/archive_problems.h"
#include "restore/archive_verification.h"
#include "restore/restore_run.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"
#include "support/whole_backup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kPassword = "set password";
// Lowered from the run's own limit through MaxCabSize. The test data, about three megabytes of
// random bytes that hardly compress, then spills over into several cabinets.
constexpr std::uint32_t kCabinetSize = 1'000'000;

using Files = std::map<std::string, std::string>;

// Keys are paths relative to the root, so trees under different roots compare equal when names and
// contents match. Folders themselves are not recorded, so an empty one makes no difference to a
// comparison.
Files FilesUnder(const fs::path& root) {
    Files files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(root).string()] = testsupport::ReadFile(entry.path());
    return files;
}

// Returns the status from std::system, 0 when the command succeeded. The output is thrown away, so
// a caller learns of a failure from the status alone.
int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

// The archive names contain spaces, as in "01-03-2026 09-00-00.qvx", which the shell would
// otherwise split into two arguments. The path must not hold a single quote itself.
std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

// The first file is kept apart from the rest, so parts[0] is part 2 of the set, and the set has
// parts.size() + 1 files in all.
struct Made {
    std::string archive;             // Windows path of the first part
    std::vector<std::string> parts;  // Windows paths of the parts after it
};

// Gives each test a fresh prefix with documents to back up and an empty backup folder. The tests
// make sets with BackUp and read them back with Unpack, passing Windows paths between the two;
// Host turns these into paths for std::filesystem.
class ArchiveParts : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(Backups());
        catalog::UseBackupFolder("C:\\Backups");
        // Three megabytes in thirty files: three cabinets or more of a
        // megabyte, ten entries each at most.
        for (int i = 0; i < 30; ++i)
            testsupport::WriteFile(Documents() / ("doc" + std::to_string(i) + ".bin"),
                                   testsupport::RandomBytes(100'000, static_cast<unsigned>(i + 1)));
        // Brings the files to 31, so at ten entries a cabinet the set needs four cabinets or more
        // whatever their size. It also puts a path with a subfolder into the set.
        testsupport::WriteFile(Documents() / "notes" / "small.txt", "a note");
    }

    fs::path Documents() const { return prefix_.DriveC() / "users" / "me" / "Documents"; }
    fs::path Backups() const { return prefix_.DriveC() / "Backups"; }
    // Archive and part names come back from the run as Windows paths, which std::filesystem could
    // not open on the host.
    fs::path Host(const std::string& windowsPath) const { return platform::ToHostPath(windowsPath); }

    // Runs a real backup of the documents and returns the files it made. The outcome is checked
    // with EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value;
    // tests that index into the parts therefore assert their number first.
    Made BackUp(const std::string& name, bool encrypt,
                std::function<std::string(const std::string&)> nameOnceMade = {},
                std::function<void(const std::string&)> onSourceRead = {},
                backup::BackupOutcome expected = backup::BackupOutcome::Completed) {
        // Owns the compressor as its QObject child and deletes it on return. Because run is
        // declared later it is destroyed first, so the compressor it refers to outlives it.
        QObject owner;
        auto* compressor = new archive::TCabCompressor(&owner);
        compressor->Loaded();
        compressor->OnSourceRead = std::move(onSourceRead);
        backup::BackupRun run(*compressor,
                              {[](const std::string&, int) { return true; }, [](int) {}, [] { return false; }},
                              {encrypt, encrypt ? kPassword : std::string()});
        // Both limits have to be set before Execute. Whichever is reached first closes a cabinet,
        // so many small files split a set as well as a few large ones.
        run.MaxCabSize = kCabinetSize;
        run.MaxCabFiles = 10;
        run.NameOnceMade = std::move(nameOnceMade);
        const std::vector<backup::BackupTreeNode> selection{
            {true, {}, {}, {{true, catalog::ComponentKind::MyDocuments, {}, {}}}}};
        EXPECT_EQ(run.Execute(selection, name), expected) << run.Error();
        return {run.ArchivePath(), run.ArchiveParts()};
    }

    // Unpacks into the staging folder as a restore does; the error, "" when Completed.
    std::string Unpack(const std::string& archive, const std::string& password, Files* unpacked = nullptr) {
        // Without a third argument this only tests whether the archive unpacks, and the documents
        // stay as they are. With one, a successful call also replaces the documents by what the
        // archive holds.
        const std::string staging = backup::PrepareStagingFolder();
        const std::string error = testsupport::UnpackAsRestore(archive, staging, password);
        // Taken while the staging folder still exists, as it is removed below. After an error it
        // holds whatever had been unpacked until then.
        if (unpacked)
            *unpacked = FilesUnder(platform::ToHostPath(staging));
        if (error.empty() && unpacked) {
            const testsupport::IndexPlan plan = testsupport::PlanFromIndex(staging);
            // Emptied first, so that a file found there afterwards came from the archive and was
            // not merely left from before.
            fs::remove_all(Documents());
            restore::RestoreAll(plan.Roots, plan.Mappings, staging, {});
        }
        // Reached after an error too, so a failed unpacking leaves nothing for the next call to
        // find.
        backup::RemoveStagingFolder();
        return error;
    }

    testsupport::HandMadePrefix prefix_{testsupport::kUserWithDocumentsAndFavorites};
};

// Runs plain first and encrypted second in the same folder, so the second round also works beside
// a finished set. Its documents are those the first round restored.
TEST_F(ArchiveParts, ASetIsOneArchiveThatBothReadersReadFromItsFirstPart) {
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "plain");
        const Files documents = FilesUnder(Documents());
        const std::string name = encrypt ? "01-03-2026 10-00-00.qvx" : "01-03-2026 09-00-00.qvx";
        const Made made = BackUp(name, encrypt);
        // The run is asked for a .qvx name in both rounds; encrypting changes the extension, and
        // the parts follow the changed name.
        const std::string extension = encrypt ? ".pak" : ".qvx";
        ASSERT_EQ(made.archive, "C:\\Backups\\" + catalog::SetFileExtension(name, extension));
        // Two further parts make three files, so at least one lies in the middle, with a neighbour
        // on either side.
        ASSERT_GE(made.parts.size(), 2u);
        std::uint64_t total = fs::file_size(Host(made.archive));
        for (std::size_t i = 0; i < made.parts.size(); ++i) {
            // The first file is part 1 and carries no number, hence the offset: i = 0 must be part
            // 2, i = 1 part 3.
            EXPECT_EQ(made.parts[i], catalog::ArchivePartName(made.archive, static_cast<int>(i) + 2));
            total += fs::file_size(Host(made.parts[i]));
            // The limit is set for cabinets, so only the plain parts are held to it and not the
            // encrypted files.
            if (!encrypt) {
                EXPECT_LE(fs::file_size(Host(made.parts[i])), kCabinetSize);
            }
        }
        EXPECT_EQ(catalog::ArchivePartPaths(made.archive), made.parts);

        // Listed once, with the size of all its parts; nothing else is left.
        const std::vector<app::CatalogueEntry> listed = app::ReadBackupCatalogue("C:\\Backups");
        // The entry is looked up by name because in the second round the folder holds the first
        // round's set as well.
        const auto entry = std::find_if(listed.begin(), listed.end(), [&](const app::CatalogueEntry& e) {
            return e.FileName == catalog::SetFileExtension(name, extension);
        });
        ASSERT_NE(entry, listed.end());
        EXPECT_EQ(entry->Size, total);
        for (const auto& file : fs::directory_iterator(Backups())) {
            const std::string fileName = file.path().filename().string();
            // The first 19 characters are the date and time, such as "01-03-2026 10-00-00". Files
            // of another time pass, which exempts the plain set in the second round, while a .qvx
            // left beside its .pak would fail.
            EXPECT_TRUE(fileName == entry->FileName || catalog::ArchivePartNumber(entry->FileName, fileName) ||
                        !fileName.starts_with(name.substr(0, 19)))
                << fileName;
        }

        const restore::ArchiveCheck check = restore::VerifyArchive(Host(made.archive), encrypt ? kPassword : "", {});
        EXPECT_TRUE(check.Whole()) << check.Fault.reason;
        Files ours;
        ASSERT_EQ(Unpack(made.archive, encrypt ? kPassword : "", &ours), "");
        EXPECT_EQ(FilesUnder(Documents()), documents) << "restored from the set";
        if (!encrypt) {
            // What --list reads of it: the list of items not saved, none here, from any part.
            const auto problems = restore::ReadArchiveProblems(Host(made.archive));
            // An archive that could not be read gives no value at all, which differs from an empty
            // list of problems.
            ASSERT_TRUE(problems.has_value());
            EXPECT_TRUE(problems->empty());
            const fs::path theirs = prefix_.Root() / "cabextract";
            // Given the first part alone, cabextract has to find the others by the names the
            // cabinets hold. The encrypted set is left out, as cabextract cannot read it.
            ASSERT_EQ(Shell("cabextract -q -d " + Quote(theirs) + " " + Quote(Host(made.archive))), 0);
            // Compared with == inside EXPECT_TRUE, so a mismatch prints the message and not
            // megabytes of random bytes.
            EXPECT_TRUE(FilesUnder(theirs) == ours) << "cabextract reads the set bit for bit as we do";
            fs::remove_all(theirs);
        }
    }
}

TEST_F(ArchiveParts, AMissingOrForeignPartIsNamed) {
    const Made first = BackUp("01-03-2026 09-00-00.qvx", false);
    const Made other = BackUp("01-03-2026 09-30-00.qvx", false);
    const Made encrypted = BackUp("01-03-2026 10-00-00.qvx", true);
    // The indexing below needs these: parts[1] is the third file of a set.
    ASSERT_GE(first.parts.size(), 2u);
    ASSERT_GE(other.parts.size(), 2u);
    ASSERT_GE(encrypted.parts.size(), 2u);
    const fs::path aside = prefix_.Root() / "aside";
    fs::create_directories(aside);

    // Moved out of the backup folder and not deleted, as the next case needs the set whole again.
    fs::rename(Host(first.parts[1]), aside / "third");
    EXPECT_NE(Unpack(first.archive, "").find("01-03-2026 09-00-00.qvx.003"), std::string::npos);
    const restore::ArchiveCheck check = restore::VerifyArchive(Host(first.archive), "", {});
    EXPECT_FALSE(check.Whole());
    EXPECT_NE(check.Fault.reason.find("01-03-2026 09-00-00.qvx.003"), std::string::npos) << check.Fault.reason;
    // Put back so that the second part is the only thing wrong in the next case.
    fs::rename(aside / "third", Host(first.parts[1]));

    // The second part of another backup in the place of this one's.
    fs::rename(Host(first.parts[0]), aside / "second");
    // The copy has the file name that is looked for, so the mistake can be noticed only from what
    // the cabinet says of itself. Copying leaves the other set complete.
    fs::copy_file(Host(other.parts[0]), Host(first.parts[0]));
    const std::string foreign = Unpack(first.archive, "");
    EXPECT_NE(foreign.find("01-03-2026 09-00-00.qvx.002"), std::string::npos) << foreign;
    EXPECT_NE(foreign.find("of set"), std::string::npos) << foreign;

    // The last part is the one removed here, so the error must come after the earlier parts were
    // found. The damaged plain set has no bearing on this one.
    fs::remove(Host(encrypted.parts.back()));
    const std::string missing = Unpack(encrypted.archive, kPassword);
    // Named as the user keeps it, encrypted.
    const std::string lastName = encrypted.parts.back().substr(encrypted.parts.back().find_last_of('\\') + 1);
    EXPECT_NE(missing.find(lastName), std::string::npos) << missing;
    const restore::ArchiveCheck encryptedCheck = restore::VerifyArchive(Host(encrypted.archive), kPassword, {});
    EXPECT_NE(encryptedCheck.Fault.reason.find(lastName), std::string::npos) << encryptedCheck.Fault.reason;
}

// A file that takes the set's name while the set is written fails the
// backup, and no part of the set is left beside that file as if its own.
TEST_F(ArchiveParts, ASetWhoseNameIsTakenMeanwhileLeavesNoPart) {
    const fs::path taken = Backups() / "01-03-2026 09-00-00.qvx";
    // The name is free when the backup begins and is taken from within OnSourceRead, while the
    // sources are being read. The exists check keeps a later call of the hook from writing the
    // file again.
    BackUp(
        "01-03-2026 09-00-00.qvx", false, {},
        [&](const std::string&) {
            if (!fs::exists(taken))
                testsupport::WriteFile(taken, "another program's file");
        },
        backup::BackupOutcome::Failed);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(Backups()))
        left.push_back(entry.path().filename().string());
    // Comparing the whole listing catches a part left behind as well as the other program's file
    // having been deleted.
    EXPECT_EQ(left, std::vector<std::string>{"01-03-2026 09-00-00.qvx"});
    EXPECT_EQ(testsupport::ReadFile(taken), "another program's file");
}

// A safety archive is named with its mark before its cabinets name each
// other, so a set of it holds together and is listed, and left by
// retention, as a safety archive.
TEST_F(ArchiveParts, ASetMadeUnderAnotherNameIsNamedSoThroughout) {
    const std::string marked = "01-03-2026 09-00-00 before restoring 28-02-2026 08-00-00.qvx";
    // The hook is handed the name that was asked for and answers with the one to use. The parts,
    // too, must take their names from the answer.
    const Made made = BackUp("01-03-2026 09-00-00.qvx", false, [&](const std::string& name) {
        EXPECT_EQ(name, "01-03-2026 09-00-00.qvx");
        return marked;
    });
    EXPECT_EQ(made.archive, "C:\\Backups\\" + marked);
    ASSERT_GE(made.parts.size(), 2u);
    EXPECT_EQ(made.parts[0], "C:\\Backups\\" + catalog::ArchivePartName(marked, 2));
    std::vector<std::string> names;
    for (const auto& file : fs::directory_iterator(Backups()))
        names.push_back(file.path().filename().string());
    EXPECT_EQ(names.size(), made.parts.size() + 1) << "the reservation of the name is gone";
    const std::vector<app::CatalogueEntry> listed = app::ReadBackupCatalogue("C:\\Backups");
    ASSERT_EQ(listed.size(), 1u);
    // The time is taken from the words after "before restoring", without the extension.
    EXPECT_EQ(listed[0].BeforeRestoring, std::optional<std::string>("28-02-2026 08-00-00"));
    EXPECT_TRUE(app::RemoveOldArchives("C:\\Backups", 0, "").Removed.empty());
    // Unpacking succeeds only if the cabinets name each other by the marked name, since no files
    // of the first name exist.
    EXPECT_EQ(Unpack(made.archive, ""), "");
}

TEST_F(ArchiveParts, DeletingAndRetentionTakeEveryPart) {
    const Made older = BackUp("01-03-2026 09-00-00.qvx", false);
    const Made newer = BackUp("01-03-2026 10-00-00.qvx", true);
    ASSERT_GE(older.parts.size(), 2u);
    // Two sets count as two archives, however many files they have. Keeping one removes the older,
    // which is reported once, by the name of its first file.
    const app::RetentionResult kept = app::RemoveOldArchives("C:\\Backups", 1, "");
    EXPECT_EQ(kept.Removed, std::vector<std::string>{"01-03-2026 09-00-00.qvx"});
    EXPECT_FALSE(fs::exists(Host(older.archive)));
    for (const std::string& part : older.parts)
        EXPECT_FALSE(fs::exists(Host(part))) << part;
    for (const std::string& part : newer.parts)
        EXPECT_TRUE(fs::exists(Host(part))) << part;

    // Only the first part's path is given. The folder being empty afterwards shows that the
    // numbered parts went with it.
    EXPECT_TRUE(catalog::DeleteArchive(newer.archive));
    EXPECT_TRUE(fs::is_empty(Backups()));
}

}  // namespace

// The application object is made before the tests and lives until they are done, as the code under
// test works with Qt objects.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
