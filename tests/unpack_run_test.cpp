#include "restore/unpack_run.h"

#include "archive/backup_crypt.h"
#include "archive/cab_decompressor.h"
#include "cab_test_helpers.h"
#include "platform/windows_paths.h"
#include "support/hand_made_prefix.h"
#include "support/whole_backup.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using restore::UnpackOutcome;

namespace {

using Files = std::map<std::string, std::string>;

const std::string kPassword = "correct horse";
const std::string kStaging = "C:\\temp\\QUORVX33\\";

// What a backup run stages: an index, a message store bigger than one
// encryption chunk and a few small files.
const Files& StagedFiles() {
    static const Files files{{"index.txt",
                              "0_0.dbx\x03Inbox.dbx\x03{A}\x03"
                              "0\x03Main\r\n"
                              "0.acc\x03Identities\\{A}\x03{A}\x03"
                              "0\x03Main\r\n"
                              "ab.wab\x03"
                              "C:\\Main.wab\x03\x03\x03\r\n"},
                             {"0_0.dbx", testsupport::RandomBytes(3 << 20, 7)},
                             {"0.acc", "REGEDIT4\r\n"},
                             {"ab.wab", std::string(1000, 'w')}};
    return files;
}

Files FilesIn(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = testsupport::ReadFile(entry.path());
    return files;
}

// What one run was told and how it ended.
struct RunSeen {
    UnpackOutcome outcome = UnpackOutcome::Failed;
    std::string error;
    std::vector<int> percents;                 // where steps began and ended
    std::vector<std::string> decryptCaptions;  // one per progress report while decrypting
};

// A prefix whose drive C: holds a backup folder and an empty staging folder.
class UnpackRunTest : public ::testing::Test {
protected:
    UnpackRunTest() : prefix_("") {
        fs::create_directories(BackupFolder());
        fs::create_directories(StagingFolder());
    }

    fs::path BackupFolder() const { return prefix_.DriveC() / "Backups"; }
    fs::path StagingFolder() const { return prefix_.DriveC() / "temp" / "QUORVX33"; }

    // The staged files packed into C:\Backups\<name>.qvx; its Windows path.
    std::string MakePlainArchive(const std::string& name) {
        const fs::path source = prefix_.Root() / "source";
        fs::create_directories(source);
        for (const auto& [file, contents] : StagedFiles())
            testsupport::WriteFile(source / file, contents);
        testsupport::PackFolder(source, BackupFolder() / (name + ".qvx"));
        fs::remove_all(source);
        return "C:\\Backups\\" + name + ".qvx";
    }

    // The staged files packed and encrypted into C:\Backups\<name>.pak alone.
    std::string MakeEncryptedArchive(const std::string& name) {
        const std::string plain = MakePlainArchive(name);
        const std::string encrypted = "C:\\Backups\\" + name + ".pak";
        EXPECT_TRUE(archive::EncryptBackup(plain, encrypted, kPassword)) << archive::LastCryptError();
        fs::remove(BackupFolder() / (name + ".qvx"));
        return encrypted;
    }

    // Runs an unpack as the unpack window does: the caller's decompressor,
    // hooked to its owner; cancelAt, when given, cancels at the first report
    // of that step ("decrypt" or "unpack") and aborts a busy decompressor.
    RunSeen Unpack(const std::string& archiveName, const std::string& password, const std::string& cancelAt = {}) {
        QObject owner;
        auto* decompressor = new archive::TCabDecompressor(&owner);
        decompressor->Loaded();
        bool cancelled = false;
        RunSeen run;
        decompressor->OnStatusChange = [&](std::uint64_t, std::uint64_t) {
            if (cancelAt == "unpack" && !cancelled) {
                cancelled = true;
                decompressor->Abort();
            }
        };
        restore::UnpackRunHooks hooks;
        hooks.progress = [&](const std::string& caption, int) {
            run.decryptCaptions.push_back(caption);
            if (cancelAt == "decrypt")
                cancelled = true;
            return !cancelled;
        };
        hooks.showPercent = [&](int percent) { run.percents.push_back(percent); };
        hooks.cancelled = [&] { return cancelled; };
        restore::UnpackRun unpack(*decompressor, std::move(hooks));
        run.outcome = unpack.Execute(archiveName, kStaging, password);
        run.error = unpack.Error();
        return run;
    }

    // Files the run left in the private temporary-files folder.
    static std::vector<std::string> TemporaryLeftovers() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(std::getenv("TMPDIR")))
            if (entry.path().filename().string().starts_with("CAB"))
                names.push_back(entry.path().filename().string());
        return names;
    }

private:
    testsupport::HandMadePrefix prefix_;
};

}  // namespace

TEST_F(UnpackRunTest, APlainOrEncryptedArchiveUnpacksWholeAndLeavesOnlyItself) {
    struct Case {
        const char* name;
        bool encrypted;
        const char* extension;
        std::vector<int> percents;
    };
    const Case cases[] = {
        {"plain", false, ".qvx", {0, 100}},
        {"encrypted", true, ".pak", {0, 100, 0, 100}},
        {"encrypted, extension in capitals", true, ".PAK", {0, 100, 0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(BackupFolder());
        fs::create_directories(BackupFolder());
        fs::remove_all(StagingFolder());
        fs::create_directories(StagingFolder());
        std::string archiveName = c.encrypted ? MakeEncryptedArchive("a") : MakePlainArchive("a");
        const std::string fileName = std::string("a") + c.extension;
        if (c.extension != fs::path(archiveName).extension()) {
            fs::rename(platform::ToHostPath(archiveName), BackupFolder() / fileName);
            archiveName = "C:\\Backups\\" + fileName;
        }
        // What an encryption left behind goes before decrypting.
        if (c.encrypted)
            testsupport::WriteFile(BackupFolder() / "a.qvx", "a stale plain twin");

        const RunSeen run = Unpack(archiveName, kPassword);

        EXPECT_EQ(run.outcome, UnpackOutcome::Completed) << run.error;
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(FilesIn(StagingFolder()), StagedFiles());
        EXPECT_EQ(FilesIn(BackupFolder()).size(), 1u);
        EXPECT_TRUE(fs::exists(BackupFolder() / fileName));
        EXPECT_EQ(run.percents, c.percents);
        EXPECT_EQ(run.decryptCaptions.empty(), !c.encrypted);
        for (const std::string& caption : run.decryptCaptions)
            EXPECT_EQ(caption, "Decrypting backup file");
        EXPECT_TRUE(TemporaryLeftovers().empty());
    }
}

// The bytes of a cabinet with the file entry named name changed by spoil,
// which gets the offset of the entry's record.
std::string WithFileEntry(std::string cabinet, const std::string& name,
                          const std::function<void(std::string&, std::size_t)>& spoil) {
    const std::size_t at = cabinet.find(name + '\0');
    EXPECT_NE(at, std::string::npos);
    // The record's fixed fields (size, offset, folder, date, time,
    // attributes) take 16 bytes before its name.
    spoil(cabinet, at - 16);
    return cabinet;
}

void SetSize(std::string& cabinet, std::size_t entry, std::uint32_t size) {
    for (int i = 0; i < 4; ++i)
        cabinet[entry + i] = static_cast<char>(size >> (8 * i));
}

// Each failure is the outcome Failed with the reason its own check gave, in
// the words the user reads, and nothing is unpacked that a restore could
// take for an archive.
TEST_F(UnpackRunTest, AFailureKeepsItsReason) {
    const std::string plain = testsupport::ReadFile(platform::ToHostPath(MakePlainArchive("whole")));
    std::string damaged = plain;
    damaged[damaged.size() * 3 / 4] ^= 0x55;
    testsupport::WriteFile(BackupFolder() / "damaged.qvx", damaged);
    testsupport::WriteFile(BackupFolder() / "text.qvx", "not a cabinet at all");
    testsupport::WriteFile(BackupFolder() / "junk.pak", "not an encrypted archive at all");
    // One file entry renamed: the cabinet lacks a file its index lists.
    testsupport::WriteFile(
        BackupFolder() / "renamed.qvx",
        WithFileEntry(plain, "0_0.dbx", [](std::string& bytes, std::size_t entry) { bytes[entry + 16 + 2] = '9'; }));
    // One bit lost in the message store's size: 3,145,728 read as 2,097,152.
    testsupport::WriteFile(BackupFolder() / "shrunk.qvx",
                           WithFileEntry(plain, "0_0.dbx", [](std::string& bytes, std::size_t entry) {
                               SetSize(bytes, entry, 2'097'152);
                           }));
    // The same two, sealed.
    for (const char* name : {"renamed", "shrunk"}) {
        const std::string cabinet = std::string("C:\\Backups\\") + name + ".qvx";
        ASSERT_TRUE(archive::EncryptBackup(cabinet, std::string("C:\\Backups\\sealed ") + name + ".pak", kPassword));
    }
    const std::string encrypted = MakeEncryptedArchive("sealed");
    // A changed byte in the second of the four encrypted chunks.
    std::string spoiled = testsupport::ReadFile(platform::ToHostPath(encrypted));
    spoiled[(1 << 20) + 4096] ^= 0x01;
    testsupport::WriteFile(BackupFolder() / "spoiled.pak", spoiled);

    struct Case {
        const char* name;
        std::string archive;
        std::string password;
        std::string reason;  // the whole reason, or its beginning up to "..."
        bool nothingUnpacked;
    };
    const std::string missing = "the archive is damaged (index.txt names \"0_0.dbx\", which the cabinet does not hold)";
    const Case cases[] = {
        {"wrong password", encrypted, "wrong horse", "wrong password", true},
        {"no password", encrypted, "", "no password was given", true},
        {"a damaged chunk", "C:\\Backups\\spoiled.pak", kPassword,
         "the archive is damaged (chunk 1 does not authenticate)", true},
        {"an encrypted name on something else", "C:\\Backups\\junk.pak", kPassword,
         "the archive is damaged (shorter than the 66-byte header)", true},
        {"not a cabinet", "C:\\Backups\\text.qvx", "",
         "the archive is damaged (shorter than a cabinet header (36 bytes))", true},
        {"a damaged block", "C:\\Backups\\damaged.qvx", "", "the archive is damaged (file entry ...", false},
        {"a file the index lists is missing", "C:\\Backups\\renamed.qvx", "", missing, false},
        {"a file the index lists is missing, sealed", "C:\\Backups\\sealed renamed.pak", kPassword, missing, false},
        {"a size that lost a bit", "C:\\Backups\\shrunk.qvx", "", "the archive is damaged (file entry ...", true},
        {"a size that lost a bit, sealed", "C:\\Backups\\sealed shrunk.pak", kPassword,
         "the archive is damaged (file entry ...", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(StagingFolder());
        fs::create_directories(StagingFolder());

        const RunSeen run = Unpack(c.archive, c.password);

        EXPECT_EQ(run.outcome, UnpackOutcome::Failed);
        if (c.reason.ends_with("...")) {
            EXPECT_EQ(run.error.rfind(c.reason.substr(0, c.reason.size() - 3), 0), 0u) << run.error;
        } else {
            EXPECT_EQ(run.error, c.reason);
        }
        if (c.nothingUnpacked) {
            EXPECT_TRUE(FilesIn(StagingFolder()).empty());
        } else {
            EXPECT_NE(FilesIn(StagingFolder()), StagedFiles());
        }
        EXPECT_TRUE(TemporaryLeftovers().empty());
    }
}

// The reason names the entry and the block whose checksum failed.
TEST_F(UnpackRunTest, ADamagedBlockIsNamedByEntryAndBlock) {
    std::string damaged = testsupport::ReadFile(platform::ToHostPath(MakePlainArchive("whole")));
    damaged[damaged.size() / 2] ^= 0x55;
    testsupport::WriteFile(BackupFolder() / "damaged.qvx", damaged);

    const RunSeen run = Unpack("C:\\Backups\\damaged.qvx", "");

    EXPECT_EQ(run.outcome, UnpackOutcome::Failed);
    EXPECT_TRUE(std::regex_match(run.error, std::regex(R"(the archive is damaged \(file entry \d+ "0_0\.dbx": )"
                                                       R"(folder \d+, block \d+: checksum mismatch\))")))
        << run.error;
}

TEST_F(UnpackRunTest, AMissingArchiveIsNotFoundEvenWithoutPassword) {
    for (const std::string archive : {"C:\\Backups\\missing.qvx", "C:\\Backups\\missing.pak"}) {
        SCOPED_TRACE(archive);
        const RunSeen run = Unpack(archive, "");
        EXPECT_EQ(run.outcome, UnpackOutcome::NotFound);
        EXPECT_EQ(run.error, "");
        EXPECT_TRUE(run.percents.empty());
    }
}

// A cancel ends as Aborted, never as Failed, whichever step it meets; the
// run ends because the decompressor announced its end, not by looking. What
// an aborted unpacking already wrote stays, so only a cancelled decryption
// is sure to leave the staging folder empty.
TEST_F(UnpackRunTest, CancelEndsAsAbortedInEachStep) {
    const std::string encrypted = MakeEncryptedArchive("sealed");
    const std::string plain = MakePlainArchive("open");
    struct Case {
        const char* name;
        std::string archive;
        std::string cancelAt;
        bool nothingUnpacked;
    };
    const Case cases[] = {
        {"while decrypting", encrypted, "decrypt", true},
        {"while unpacking", plain, "unpack", false},
        {"while unpacking a decrypted archive", encrypted, "unpack", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(StagingFolder());
        fs::create_directories(StagingFolder());

        const RunSeen run = Unpack(c.archive, kPassword, c.cancelAt);

        EXPECT_EQ(run.outcome, UnpackOutcome::Aborted);
        EXPECT_EQ(run.error, "");
        if (c.nothingUnpacked) {
            EXPECT_TRUE(FilesIn(StagingFolder()).empty());
        }
        EXPECT_TRUE(TemporaryLeftovers().empty());
    }
}

int main(int argc, char** argv) {
    return cabtest::RunComponentTests(argc, argv);
}
