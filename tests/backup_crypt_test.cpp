/*
 * Encrypts files into archives and decrypts them again, checking the contents, the progress
 * reports and what remains in the folder when a call fails or is stopped. The fixture names files
 * in two ways: Windows paths go to the functions under test, while host paths serve to write, read
 * and list the same folder. The progress handler notes each report and decides by its answer
 * whether the work goes on. One test also calls the library's own callback directly, during a call
 * and after it.
 */
#include "archive/backup_crypt.h"
#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using archive::CryptProgress;
using archive::DecryptBackup;
using archive::EncryptBackup;

namespace {

// A throw-away prefix whose C: drive holds a backup folder.
class BackupDrive : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = handMade_.Root();
        fs::create_directories(prefix_ / "drive_c" / "Backups");
        calls.clear();
    }

    // The host side of C:\Backups, so a bare file name here is the same file as the Windows path
    // given to the functions.
    fs::path Host(const std::string& name) const { return prefix_ / "drive_c" / "Backups" / name; }

    std::set<std::string> BackupFolderNames() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(prefix_ / "drive_c" / "Backups"))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Not a real cabinet, but a fixed pattern that comes out the same in every run; byte 1, for
    // one, is 7919 >> 3 = 989, cut to 221. The bytes are also kept in cabinet_, so a test can
    // delete the file and still compare.
    void WriteCabinet(std::size_t size) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7919) >> 3);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before anything reads it.
        std::ofstream(Host("01-02-2024 10-00-00.qvx"), std::ios::binary) << bytes;
        cabinet_ = bytes;
    }

    std::string ReadHost(const std::string& name) const {
        std::ifstream in(Host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A handler that notes what it is told and answers go on until stopAt.
    archive::ProgressCallback Recorder(int stopAt = 1000) {
        return [this, stopAt](const std::string& caption, int percent) {
            calls.emplace_back(caption, percent);
            // With stopAt 50, a report of 49 goes on and one of 50 stops. The default of 1000 lies
            // beyond any percentage, so it never stops. The report is noted before the answer is
            // given.
            return percent < stopAt;
        };
    }

    const std::string cabinetName = "C:\\Backups\\01-02-2024 10-00-00.qvx";
    const std::string archiveName = "C:\\Backups\\01-02-2024 10-00-00.pak";
    std::string cabinet_;
    // Grows over successive calls, so a test that looks at a second operation clears it first.
    std::vector<std::pair<std::string, int>> calls;

private:
    testsupport::HandMadePrefix handMade_;
    fs::path prefix_;
};

}  // namespace

TEST_F(BackupDrive, ACabinetEncryptsIntoItsArchiveAndBack) {
    WriteCabinet(3 << 20);
    ASSERT_TRUE(EncryptBackup(cabinetName, archiveName, "secret"));
    EXPECT_NE(ReadHost("01-02-2024 10-00-00.pak"), cabinet_);

    // Removed so that what is read below can only be the result of decrypting.
    fs::remove(Host("01-02-2024 10-00-00.qvx"));
    ASSERT_TRUE(DecryptBackup(archiveName, cabinetName, "secret"));
    EXPECT_EQ(ReadHost("01-02-2024 10-00-00.qvx"), cabinet_);
}

TEST_F(BackupDrive, FailuresLeaveNoDestination) {
    WriteCabinet(1000);
    ASSERT_TRUE(EncryptBackup(cabinetName, archiveName, "secret"));
    // With the cabinet gone the folder holds the archive alone, and a destination left by a failed
    // call would show up as a second name.
    fs::remove(Host("01-02-2024 10-00-00.qvx"));
    struct Case {
        const char* name;
        std::string source;
        std::string dest;
        std::string password;
    };
    // Each case differs in one argument from a call that would succeed; "Secret" differs from the
    // password only in its first letter. The paths that map nowhere have no drive letter.
    const Case cases[] = {
        {"wrong password", archiveName, cabinetName, "Secret"},
        {"empty password", archiveName, cabinetName, ""},
        {"missing archive", "C:\\Backups\\nothing.pak", cabinetName, "secret"},
        {"a path that maps nowhere", "backups\\01-02-2024 10-00-00.pak", cabinetName, "secret"},
        {"a destination that maps nowhere", archiveName, "01-02-2024 10-00-00.qvx", "secret"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(DecryptBackup(c.source, c.dest, c.password));
        // Checked after each case, so a leftover is reported under the case that made it; the
        // archive must survive as well.
        EXPECT_EQ(BackupFolderNames(), std::set<std::string>{"01-02-2024 10-00-00.pak"});
    }

    // Encrypting an archive again under an empty password is refused as well.
    EXPECT_FALSE(EncryptBackup(archiveName, "C:\\Backups\\again.pak", ""));
    EXPECT_EQ(BackupFolderNames(), std::set<std::string>{"01-02-2024 10-00-00.pak"});
}

TEST_F(BackupDrive, TheHandlerHearsEachDirectionWithItsCaptionUpToTheEnd) {
    WriteCabinet(3 << 20);
    ASSERT_TRUE(EncryptBackup(cabinetName, archiveName, "secret", Recorder()));
    ASSERT_FALSE(calls.empty());
    for (const auto& [caption, percent] : calls)
        EXPECT_EQ(caption, "Encrypting backup file");
    EXPECT_EQ(calls.back().second, 100);

    // The caption follows the latest call.
    calls.clear();
    // Written under a new name, as the original cabinet is still in the folder.
    ASSERT_TRUE(DecryptBackup(archiveName, "C:\\Backups\\opened.qvx", "secret", Recorder()));
    ASSERT_FALSE(calls.empty());
    for (const auto& [caption, percent] : calls)
        EXPECT_EQ(caption, "Decrypting backup file");
    EXPECT_EQ(calls.back().second, 100);
}

TEST_F(BackupDrive, AHandlerAnsweringFalseAtHalfWayStopsTheWork) {
    WriteCabinet(4 << 20);
    EXPECT_FALSE(EncryptBackup(cabinetName, archiveName, "secret", Recorder(50)));
    ASSERT_FALSE(calls.empty());
    // The last report noted is the one answered with false. Being below 100, it shows that the
    // work stopped there and was not reported as finished.
    EXPECT_GE(calls.back().second, 50);
    EXPECT_LT(calls.back().second, 100);
    EXPECT_EQ(BackupFolderNames(), std::set<std::string>{"01-02-2024 10-00-00.qvx"});

    // The stopped call left no archive, so a complete one is made for the decryption to stop in.
    // Its reports are cleared so that only those of the decryption are looked at.
    ASSERT_TRUE(EncryptBackup(cabinetName, archiveName, "secret", Recorder()));
    calls.clear();
    EXPECT_FALSE(DecryptBackup(archiveName, "C:\\Backups\\opened.qvx", "secret", Recorder(50)));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().first, "Decrypting backup file");
    EXPECT_EQ(BackupFolderNames(), (std::set<std::string>{"01-02-2024 10-00-00.qvx", "01-02-2024 10-00-00.pak"}));
}

// The library's callback answers for the progress of the call in progress,
// and for nothing once that call is over: a receiver never outlives its call.
TEST_F(BackupDrive, CryptProgressAnswersForTheProgressOfTheRunningCall) {
    WriteCabinet(1000);
    struct Case {
        const char* name;
        bool assigned;
        bool answer;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"no progress: always go on", false, false, -1},
        {"progress says go on", true, true, -1},
        {"progress says stop", true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither starting value can pass for a result: -1 is no percentage, and 1 is none of the
        // expected answers.
        int seenPercent = -1;
        std::int32_t answered = 1;
        // Asking CryptProgress from within the handler calls the same handler again. The flag
        // tells that nested call from the outer one and keeps it from asking once more without
        // end.
        bool inner = false;
        archive::ProgressCallback progress;
        if (c.assigned) {
            progress = [&](const std::string&, int percent) {
                if (inner) {
                    seenPercent = percent;
                    return c.answer;
                }
                // Asks the library's callback itself, as the library would.
                inner = true;
                // The nested call notes 37 and gives the case's answer, which comes back here as
                // -1 for true and 0 for false.
                answered = CryptProgress(12345, 37);
                inner = false;
                // The outer call says go on even in the stop case, so the encryption succeeds and
                // only the nested answer is under test.
                return true;
            };
        }
        ASSERT_TRUE(EncryptBackup(cabinetName, archiveName, "secret", progress));
        // With no handler there is no way to ask during the call, so the question is put after it.
        if (!c.assigned)
            answered = CryptProgress(12345, 37);
        EXPECT_EQ(answered, c.expected);
        EXPECT_EQ(seenPercent, c.assigned ? 37 : -1);
        // Reset so that a handler called after its operation has ended would leave 37 here and be
        // noticed.
        seenPercent = -1;
        EXPECT_EQ(CryptProgress(12345, 37), -1) << "a finished call still hears progress";
        EXPECT_EQ(seenPercent, -1);
        // Each round starts without an archive from the round before.
        fs::remove(Host("01-02-2024 10-00-00.pak"));
    }
}

// Here the progress argument is left out altogether, in both directions, and the contents must
// still come back unchanged.
TEST_F(BackupDrive, WithoutAHandlerTheWorkRunsToTheEnd) {
    WriteCabinet(3 << 20);
    ASSERT_TRUE(EncryptBackup(cabinetName, archiveName, "secret"));
    EXPECT_TRUE(DecryptBackup(archiveName, "C:\\Backups\\opened.qvx", "secret"));
    EXPECT_EQ(ReadHost("opened.qvx"), cabinet_);
}
