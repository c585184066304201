/*
 * Checks how the backup catalogue turns times into sortable keys, orders its entries, reads a
 * folder and shows sizes. Tests that depend on local time share a fixture that fixes the zone to
 * UTC, so the expected numbers hold on any machine. Reading the folder and clearing leftovers from
 * it are tested as separate steps, because only the second may delete.
 */
#include "app/backup_catalogue.h"

#include "support/hand_made_prefix.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class LocalTimeIsUtc : public ::testing::Test {
protected:
    void SetUp() override {
        // Replaces a zone that is already set. The tzset call then makes the C library take up the
        // change.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

std::int64_t UnixTime(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch();
}

}  // namespace

// Worked for the first line: the date is (2026 - 1980) * 512 + 12 * 32 + 15 = 0x5d8f, the time 13
// * 2048 + 45 * 32 + 31 / 2 = 0x6daf.
TEST_F(LocalTimeIsUtc, DosDateTimePacksTheLocalDateHighAndTheTimeLow) {
    EXPECT_EQ(app::DosDateTime(UnixTime(2026, 12, 15, 13, 45, 31)), 0x5d8f6dafu);  // odd second halved
    EXPECT_EQ(app::DosDateTime(UnixTime(1980, 1, 1, 0, 0, 0)), 0x00210000u);
    // One second before the first date the format can hold, which gives 0. The key for 1970 below
    // is 1 all the same.
    EXPECT_EQ(app::DosDateTime(UnixTime(1979, 12, 31, 23, 59, 59)), 0u);
    EXPECT_EQ(app::CatalogueKey(UnixTime(1970, 1, 1, 0, 0, 0)), 1u);
}

TEST_F(LocalTimeIsUtc, NewerArchivesAreListedFirstAcrossTheSignBit) {
    const std::uint32_t in2026 = app::CatalogueKey(UnixTime(2026, 12, 15, 13, 45, 31));
    // Two seconds later is the smallest step certain to change the packed time: second 31 is
    // stored as 15, second 33 as 16.
    const std::uint32_t later = app::CatalogueKey(UnixTime(2026, 12, 15, 13, 45, 33));
    // The year is stored as 70, and 70 * 512 = 0x8c00 sets the top bit of the date. Compared as
    // signed numbers, 2050 would come before 2026.
    const std::uint32_t in2050 = app::CatalogueKey(UnixTime(2050, 1, 1, 0, 0, 0));  // a negative 32-bit key
    EXPECT_TRUE(app::ListedBefore(later, in2026));
    EXPECT_FALSE(app::ListedBefore(in2026, later));
    // An entry must not come before its equal, as std::sort requires of an ordering.
    EXPECT_FALSE(app::ListedBefore(in2026, in2026));
    EXPECT_TRUE(app::ListedBefore(in2050, in2026));
    EXPECT_FALSE(app::ListedBefore(in2026, in2050));
}

TEST_F(LocalTimeIsUtc, SortingNewestFirstGoesByTheTimeInTheNameNotTheFileTime) {
    // File times are given in seconds from here, so 86400 is a day later. In the first case the
    // archives of June 2025 have the newest file times and must still come last.
    const std::int64_t noon = UnixTime(2026, 12, 15, 12, 0, 0);
    const struct {
        const char* name;
        std::vector<app::CatalogueEntry> entries;  // given in this order
        std::vector<std::string> sorted;
    } cases[] = {
        {"copies written later keep the time of their names",
         {{"01-06-2025 10-00-00.qvx", 0, noon + 86400},
          {"02-06-2025 10-00-00.pak", 0, noon + 86400},
          {"03-01-2026 10-00-00.qvx", 0, noon - 600},
          {"02-01-2026 10-00-00.pak", 0, noon - 1200}},
         {"03-01-2026 10-00-00.qvx", "02-01-2026 10-00-00.pak", "02-06-2025 10-00-00.pak", "01-06-2025 10-00-00.qvx"}},
        {"seconds apart, one file time for all",
         {{"15-12-2026 12-00-00.qvx", 0, noon},
          {"15-12-2026 12-00-02.qvx", 0, noon},
          {"15-12-2026 12-00-01.pak", 0, noon}},
         {"15-12-2026 12-00-02.qvx", "15-12-2026 12-00-01.pak", "15-12-2026 12-00-00.qvx"}},
        {"days before months before years",
         {{"31-12-2025 23-59-59.qvx", 0, noon}, {"01-01-2026 00-00-00.qvx", 0, noon - 60}},
         {"01-01-2026 00-00-00.qvx", "31-12-2025 23-59-59.qvx"}},
        {"names without a time follow, by name",
         {{"notes.qvx", 0, noon + 600}, {"15-12-2026 11-00-00.qvx", 0, noon}, {"b.pak", 0, noon + 60}},
         {"15-12-2026 11-00-00.qvx", "b.pak", "notes.qvx"}},
    };
    for (const auto& c : cases) {
        // The sort works in place and the cases are const, hence the copy.
        std::vector<app::CatalogueEntry> entries = c.entries;
        app::SortNewestFirst(entries);
        std::vector<std::string> sorted;
        for (const app::CatalogueEntry& entry : entries)
            sorted.push_back(entry.FileName);
        EXPECT_EQ(sorted, c.sorted) << c.name;
    }
}

TEST(BackupCatalogue, ReadingListsArchivesAndLeavesTheFolderAsItWas) {
    testsupport::HandMadePrefix prefix("");
    const fs::path folder = prefix.DriveC() / "B";
    // Extensions count only in lower case: d.QVX is not listed, and c.PAK does not make c.qvx a
    // twin. The plain twin is a.qvx, as a.pak stands beside it.
    const char* files[] = {"a.pak", "a.qvx", "b.qvx", "c.PAK", "c.qvx", "d.QVX", "notes.txt", "e.qvx.tmp"};
    for (const char* name : files)
        testsupport::WriteFile(folder / name, name);
    const auto before = testsupport::ReadTree(folder);

    // A set, because this test is about which files are listed and not about their order.
    std::set<std::string> listed;
    for (const app::CatalogueEntry& entry : app::ReadBackupCatalogue("C:\\B"))
        listed.insert(entry.FileName);
    EXPECT_EQ(listed, (std::set<std::string>{"a.pak", "b.qvx", "c.qvx"})) << "a plain twin is not listed";
    EXPECT_EQ(testsupport::ReadTree(folder), before) << "reading deletes nothing";

    // Deleting plain twins is left to this call. Comparing with the earlier tree less a.qvx shows
    // that c.qvx stays, though c.PAK is beside it.
    app::RemoveEncryptionLeftovers("C:\\B");
    EXPECT_FALSE(fs::exists(folder / "a.qvx"));
    auto expected = before;
    expected.erase("a.qvx");
    EXPECT_EQ(testsupport::ReadTree(folder), expected) << "only the plain twin goes";
}

TEST(FormatByteCount, GroupsByThreesWithTheLocaleSeparator) {
    const QLocale c(QLocale::C);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);  // Qt itself leaves 1000 ungrouped there
    // The locale is held by reference to one of the three above, which outlive the array.
    struct Case {
        std::uint64_t count;
        const QLocale& locale;
        QString shown;
    } cases[] = {
        {0, c, "0"},
        {999, c, "999"},
        {1000, c, "1,000"},
        {1234567, c, "1,234,567"},
        {1000, german, "1.000"},
        {1000, spanish, "1.000"},
        {4294967296ULL, c, "4,294,967,296"},  // 4 GiB: sizes are not cut to 32 bits
    };
    // 999 and 1000 lie on either side of the first separator. Cut to 32 bits, 4294967296 would
    // show as 0.
    for (const Case& testCase : cases)
        EXPECT_EQ(app::FormatByteCount(testCase.count, testCase.locale), testCase.shown) << testCase.count;
}
