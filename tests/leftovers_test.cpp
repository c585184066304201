// What runs stopped before their end left behind: removed at the next start
// only while no run holds the prefix and the backup folder, and only what the
// program itself makes there.

#include "app/leftovers.h"
#include "app/prefix_and_folder_lock.h"
#include "archive/cab_host_path.h"
#include "archive/cab_temp_dir.h"
#include "catalog/backup_folder.h"
#include "restore/set_aside_journal.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

namespace fs = std::filesystem;
using testsupport::WriteFile;

// The same files are offered to RemoveLeftovers twice, first with a lock that was not obtained and
// then with one that was, so only the lock can explain the different results.
TEST(Leftovers, OnlyWhatStoppedRunsLeftGoesAndOnlyWhenNoRunHoldsTheLock) {
    testsupport::HandMadePrefix prefix("[Environment] 0\n\"TEMP\"=\"C:\\\\Temp\"\n");
    const fs::path temp = prefix.DriveC() / "Temp";
    const fs::path backups = prefix.DriveC() / "Backups";
    fs::create_directories(backups);
    catalog::UseBackupFolder("C:\\Backups");

    // The 02-06-2025 parts count as leftovers because no "02-06-2025 10-00-00.qvx" exists beside
    // them. The 01-06-2025 .qvx.002 further down is kept because its first part does exist.
    const std::set<fs::path> leftovers = {
        temp / "QUORVX33",
        temp / "CABq1w2e3",
        backups / "01-06-2025 10-00-00.qvx.tmp",
        backups / "01-06-2025 10-00-00.pak.0123456789abcdef.tmp",
        // Parts of cabinet sets: unfinished, being encrypted, and named
        // while their first part never was.
        backups / "01-06-2025 10-00-00.qvx.002.tmp",
        backups / "01-06-2025 10-00-00.pak.003.tmp.0123456789abcdef.tmp",
        backups / "02-06-2025 10-00-00.qvx.002",
        backups / "02-06-2025 10-00-00.qvx.003",
        backups / "04-06-2025 10-00-00 before restoring 01-06-2025 10-00-00.qvx.tmp",
        backups / "04-06-2025 10-00-00 before restoring 01-06-2025 10-00-00.pak.002.tmp",
    };
    WriteFile(temp / "QUORVX33" / "Inbox.dbx", "staged");
    for (const char* part : {"01-06-2025 10-00-00.qvx.002.tmp", "01-06-2025 10-00-00.pak.003.tmp.0123456789abcdef.tmp",
                             "02-06-2025 10-00-00.qvx.002", "02-06-2025 10-00-00.qvx.003",
                             "04-06-2025 10-00-00 before restoring 01-06-2025 10-00-00.qvx.tmp",
                             "04-06-2025 10-00-00 before restoring 01-06-2025 10-00-00.pak.002.tmp"})
        WriteFile(backups / part, "part");
    WriteFile(temp / "CABq1w2e3" / "CAB1.tmp", "packing");
    WriteFile(backups / "01-06-2025 10-00-00.qvx.tmp", "plain");
    WriteFile(backups / "01-06-2025 10-00-00.pak.0123456789abcdef.tmp", "encrypting");

    // Must stay alive until the last check, so that its folder still belongs to a running copy
    // while the leftovers are removed.
    archive::TCabTempFolder running;  // the folder of a run going on now
    const fs::path runningFile = archive::CabHostPath(running.MakeFile());
    // Each of these comes close to a leftover's name or place but differs in some point: CABzzzzzz
    // is a file where CABq1w2e3 is a folder, "holiday" has no time stamp, "xyz" is not the
    // 16-digit middle part, ".tmp.tmp" has one ending too many and ".2" is not a three-digit part
    // number.
    const std::vector<fs::path> kept = {
        temp / "notes.txt",
        temp / "CABINET" / "a.cab",
        temp / "CABzzzzzz",
        backups / "01-06-2025 10-00-00.qvx",
        backups / "notes.tmp",
        backups / "holiday.qvx.tmp",
        backups / "01-06-2025 10-00-00.pak.xyz.tmp",
        backups / "01-06-2025 10-00-00.pak.0123456789abcdef.tmp.tmp",
        // A whole set, and names that only look like parts.
        backups / "01-06-2025 10-00-00.qvx.002",
        backups / "03-06-2025 10-00-00.qvx.2",
        backups / "holiday.qvx.002",
    };
    for (const fs::path& file : kept)
        WriteFile(file, "the user's");

    {
        // The lock excludes a second holder even within one process, and a failed attempt returns
        // at once with Held() false instead of waiting. The braces release the first lock before
        // the real removal below.
        const platform::RunLock other = app::LockPrefixAndBackupFolder();
        ASSERT_TRUE(other.Held());
        const platform::RunLock mine = app::LockPrefixAndBackupFolder();
        ASSERT_FALSE(mine.Held());
        EXPECT_TRUE(app::RemoveLeftovers(mine).empty());
        for (const fs::path& leftover : leftovers)
            EXPECT_TRUE(fs::exists(leftover)) << leftover << ": a run holding the lock may own it";
    }

    const platform::RunLock mine = app::LockPrefixAndBackupFolder();
    ASSERT_TRUE(mine.Held());
    const std::vector<fs::path> removed = app::RemoveLeftovers(mine);
    // Compared as a set, so the order of removal does not matter. A staging folder is reported
    // once, as the folder itself, and not by the files inside it.
    EXPECT_EQ(std::set<fs::path>(removed.begin(), removed.end()), leftovers);
    for (const fs::path& leftover : leftovers)
        EXPECT_FALSE(fs::exists(leftover)) << leftover;
    for (const fs::path& file : kept)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_TRUE(fs::exists(runningFile)) << "the folder of a copy that runs is its own";
    const std::string message = app::LeftoversRemovedMessage(removed);
    for (const fs::path& leftover : leftovers)
        EXPECT_NE(message.find(leftover.string()), std::string::npos) << message;
}

// A component that cannot be put back refuses every run until the user has
// put it right; one that can is put back before the run goes on.
TEST(Leftovers, AHalfReplacedComponentRefusesRunsUntilItCanBePutBack) {
    testsupport::HandMadePrefix prefix;
    catalog::UseBackupFolder("C:\\Backups");
    const fs::path target = prefix.DriveC() / "Store";
    const fs::path built = prefix.DriveC() / "Store (restored 01-06-2025 10-00-00, unfinished)";
    const fs::path aside = prefix.DriveC() / "Store (before restore 01-06-2025 10-00-00)";
    WriteFile(target / "made since.dbx", "new");
    WriteFile(built / "Inbox.dbx", "saved");
    WriteFile(aside / "Inbox.dbx", "old");
    // The journal entry describes a swap that stopped halfway: the restored folder is built, the
    // old one is set aside, and the target name has been taken again by newer data.
    restore::SetAsideJournal(restore::SetAsideJournalFile())
        .Record({restore::SwapForm::Folder, "Messages of Main", target, built, aside, true, {}});
    const platform::RunLock lock = app::LockPrefixAndBackupFolder();
    ASSERT_TRUE(lock.Held());

    // Run twice, because a refusal must keep the journal entry: the second start has to refuse
    // just like the first and leave the newer file untouched.
    for (int run = 0; run < 2; ++run) {
        const auto notice = app::PutBackInterruptedRestore(lock);
        ASSERT_TRUE(notice.has_value());
        EXPECT_TRUE(notice->RunsRefused);
        EXPECT_NE(notice->Text.find("Messages of Main"), std::string::npos) << notice->Text;
        EXPECT_EQ(testsupport::ReadFile(target / "made since.dbx"), "new");
    }

    // With the newer folder gone the target name is free, and the next call can settle the entry.
    fs::remove_all(target);
    const auto notice = app::PutBackInterruptedRestore(lock);
    ASSERT_TRUE(notice.has_value());
    EXPECT_FALSE(notice->RunsRefused) << notice->Text;
    // "saved" comes from the built folder and "old" from the one set aside, so the restored data
    // is what ends up in place.
    EXPECT_EQ(testsupport::ReadFile(target / "Inbox.dbx"), "saved");
    // The settled entry has left the journal, so a further call has nothing to report.
    EXPECT_FALSE(app::PutBackInterruptedRestore(lock).has_value());
}

}  // namespace
