#include "app/backup_catalogue.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace {

class LocalTimeIsUtc : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

std::int64_t UnixTime(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc()).toSecsSinceEpoch();
}

}  // namespace

TEST_F(LocalTimeIsUtc, DosDateTimePacksTheLocalDateHighAndTheTimeLow) {
    EXPECT_EQ(app::DosDateTime(UnixTime(2026, 12, 15, 13, 45, 31)), 0x5d8f6dafu);  // odd second halved
    EXPECT_EQ(app::DosDateTime(UnixTime(1980, 1, 1, 0, 0, 0)), 0x00210000u);
    EXPECT_EQ(app::DosDateTime(UnixTime(1979, 12, 31, 23, 59, 59)), 0u);
    EXPECT_EQ(app::CatalogueKey(UnixTime(1970, 1, 1, 0, 0, 0)), 1u);
}

TEST_F(LocalTimeIsUtc, NewerArchivesAreListedFirstAcrossTheSignBit) {
    const std::uint32_t in2026 = app::CatalogueKey(UnixTime(2026, 12, 15, 13, 45, 31));
    const std::uint32_t later = app::CatalogueKey(UnixTime(2026, 12, 15, 13, 45, 33));
    const std::uint32_t in2050 = app::CatalogueKey(UnixTime(2050, 1, 1, 0, 0, 0));  // a negative 32-bit key
    EXPECT_TRUE(app::ListedBefore(later, in2026));
    EXPECT_FALSE(app::ListedBefore(in2026, later));
    EXPECT_FALSE(app::ListedBefore(in2026, in2026));
    EXPECT_TRUE(app::ListedBefore(in2050, in2026));
    EXPECT_FALSE(app::ListedBefore(in2026, in2050));
}

TEST_F(LocalTimeIsUtc, SortingNewestFirstGoesByKeyThenByTheExactSecond) {
    const std::int64_t noon = UnixTime(2026, 12, 15, 12, 0, 0);
    std::vector<app::CatalogueEntry> entries{
        {"a", 0, noon},      {"b", 0, noon + 60},
        {"c", 0, noon + 1},  // c shares a's key
        {"d", 0, noon - 60}, {"e", 0, UnixTime(2050, 1, 1, 0, 0, 0)},
        {"f", 0, noon},
    };
    app::SortNewestFirst(entries);
    std::string order;
    for (const app::CatalogueEntry& entry : entries)
        order += entry.FileName;
    EXPECT_EQ(order, "ebcafd") << "equal times keep their order";
}

TEST(FormatByteCount, GroupsByThreesWithTheLocaleSeparator) {
    const QLocale c(QLocale::C);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);  // Qt itself leaves 1000 ungrouped there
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
    for (const Case& testCase : cases)
        EXPECT_EQ(app::FormatByteCount(testCase.count, testCase.locale), testCase.shown) << testCase.count;
}
