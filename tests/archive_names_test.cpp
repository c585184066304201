/*
 * Checks the names of backup archives, which carry a local date and time, day first, with .qvx for
 * a plain archive and .pak for an encrypted one. Names are made from a time, read back,
 * recognised, moved on by a second, compared with existing files and split into numbered parts.
 * Reading is lenient and recognising is strict, so some names appear in both tables with different
 * outcomes. The tests share no state, and the two that depend on the clock take the time before
 * and after the call.
 */
#include "catalog/archive_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

QDateTime LocalAt(int year, int month, int day, int hour, int minute, int second, int msec = 0) {
    // Without a time zone given, QDateTime takes these as local time, which is also what the names
    // hold.
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}

TEST(ArchiveNames, MakeBackupFileNamePadsEveryNumberButTheYear) {
    // Day and month are easily swapped, so 5 March must give 05-03. The 999 milliseconds are
    // dropped and not rounded up to the next second, and a year of five digits is written in full.
    const struct {
        QDateTime now;
        const char* name;
    } cases[] = {
        {LocalAt(2007, 3, 5, 14, 7, 9), "05-03-2007 14-07-09.qvx"},
        {LocalAt(2007, 1, 9, 7, 5, 3, 999), "09-01-2007 07-05-03.qvx"},
        {LocalAt(1999, 12, 31, 23, 59, 59), "31-12-1999 23-59-59.qvx"},
        {LocalAt(2024, 2, 29, 0, 0, 0), "29-02-2024 00-00-00.qvx"},
        {LocalAt(12345, 10, 11, 12, 13, 14), "11-10-12345 12-13-14.qvx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog::MakeBackupFileName(c.now), c.name);
}

TEST(ArchiveNames, MakeBackupFileNameReadsTheClock) {
    // The name has no milliseconds, so it reads back up to 999 ms early: one made at 10:00:00.700
    // gives 10:00:00.000. The second taken off here makes room for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const std::string name = catalog::MakeBackupFileName();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    const QDateTime decoded = catalog::BackupFileNameToDateTime(name);
    EXPECT_GE(decoded, before) << name;
    EXPECT_LE(decoded, after) << name;
    // A name that cannot be read gives the current time, which would pass both bounds as well;
    // zero milliseconds show that the time came from the name.
    EXPECT_EQ(decoded.time().msec(), 0);
}

TEST(ArchiveNames, NamesReadBackToTheirDateAndTime) {
    // Reading is forgiving about what surrounds the numbers: the extension is not looked at, extra
    // spaces are skipped, single digits are taken, and text after the seconds is ignored when a
    // dot or a space parts it from them.
    const struct {
        const char* name;
        QDateTime expected;
    } cases[] = {
        {"09-01-2007 07-05-03.qvx", LocalAt(2007, 1, 9, 7, 5, 3)},
        {"05-03-2007 14-07-09.pak", LocalAt(2007, 3, 5, 14, 7, 9)},
        {"  05-03-2007   14-07-09.qvx", LocalAt(2007, 3, 5, 14, 7, 9)},
        {"05-03-2007 14-07-09", LocalAt(2007, 3, 5, 14, 7, 9)},
        {"05-03-2007 14-07-09.tmp.qvx", LocalAt(2007, 3, 5, 14, 7, 9)},
        {"05-03-2007 14-07-09 copy.qvx", LocalAt(2007, 3, 5, 14, 7, 9)},
        {"29-02-2024 23-59-59.qvx", LocalAt(2024, 2, 29, 23, 59, 59)},
        {"1-1-2000 0-0-0.qvx", LocalAt(2000, 1, 1, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog::BackupFileNameToDateTime(c.name), c.expected) << c.name;
        // Comparing the optional with a plain value holds only when it has one, so this also
        // checks that the name was recognised.
        EXPECT_EQ(catalog::BackupFileNameDateTime(c.name), c.expected) << c.name;
    }
}

TEST(ArchiveNames, NamesWithoutADateGiveTheCurrentDateAndTime) {
    // The rows go from no date at all, over missing parts and characters that are not digits, to
    // values out of range. A sign is refused, 29 February fails in 2023 though 2024 has it, and
    // the year of twenty digits is too large for a 64-bit number, so it must be refused and not
    // wrap round.
    const char* names[] = {
        "backup.qvx",
        "",
        "   ",
        "09-01-2007.qvx",
        "09-01 07-05-03.qvx",
        "09-01-2007 07-05.qvx",
        "aa-01-2007 07-05-03.qvx",
        "09-01-2007 07-05-0x.qvx",
        "+9-01-2007 07-05-03.qvx",
        "31-02-2007 10-00-00.qvx",
        "29-02-2023 10-00-00.qvx",
        "09-13-2007 10-00-00.qvx",
        "00-01-2007 10-00-00.qvx",
        "09-01-0000 10-00-00.qvx",
        "09-01-99999999999999999999 10-00-00.qvx",
        "09-01-2007 24-00-00.qvx",
        "09-01-2007 23-60-00.qvx",
        "09-01-2007 23-59-60.qvx",
        "09-01-2007 .qvx",
    };
    for (const char* name : names) {
        // No margin is needed here, unlike for a time read from a name, because the current time
        // comes back with its milliseconds.
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime decoded = catalog::BackupFileNameToDateTime(name);
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_GE(decoded, before) << name;
        EXPECT_LE(decoded, after) << name;
        // The optional form is the one that tells a missing date apart; the other hides it behind
        // the current time.
        EXPECT_FALSE(catalog::BackupFileNameDateTime(name).has_value()) << name;
    }
}

TEST(ArchiveNames, OnlyNamesTheProgramGivesAreItsArchiveNames) {
    // The form must match to the character. "5-3-2007", the double space and " copy" are refused
    // here, although BackupFileNameToDateTime reads a time from such names. The year 12345 is
    // refused too, even though MakeBackupFileName can write it.
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {"05-03-2007 14-07-09.qvx", true},
        {"05-03-2007 14-07-09.pak", true},
        {"11-10-12345 12-13-14.qvx", false},  // a year beyond what a name reads back
        {"05-03-2007 14-07-09.qvx.tmp", false},
        {"05-03-2007 14-07-09.QVX", false},
        {"05-03-2007 14-07-09.txt", false},
        {"05-03-2007 14-07-09", false},
        {"5-3-2007 14-07-09.qvx", false},
        {"05-03-2007  14-07-09.qvx", false},
        {"31-02-2007 14-07-09.qvx", false},
        {"05-03-2007 14-07-09 copy.qvx", false},
        {"notes.qvx", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog::IsBackupFileName(c.name), c.ours) << c.name;
}

TEST(ArchiveNames, TheNextNameIsTheFollowingSecondInTheSameForm) {
    // The second carries over as in a calendar: 14-07-59 becomes 14-08-00, the last second of 1999
    // leads into 2000, and 28 February 2023 is followed by 1 March. The next name ends in .qvx
    // even when the one before was a .pak.
    const struct {
        const char* name;
        const char* next;
    } cases[] = {
        {"05-03-2007 14-07-09.qvx", "05-03-2007 14-07-10.qvx"}, {"05-03-2007 14-07-09.pak", "05-03-2007 14-07-10.qvx"},
        {"05-03-2007 14-07-59.qvx", "05-03-2007 14-08-00.qvx"}, {"31-12-1999 23-59-59.qvx", "01-01-2000 00-00-00.qvx"},
        {"28-02-2023 23-59-59.qvx", "01-03-2023 00-00-00.qvx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog::NextBackupFileName(c.name), c.next) << c.name;
        // The result must itself be a valid archive name, so that it can be passed in again to get
        // the one after it.
        EXPECT_TRUE(catalog::IsBackupFileName(catalog::NextBackupFileName(c.name))) << c.name;
    }
}

TEST(ArchiveNames, ANameIsTakenByEitherArchiveOrAnUnfinishedFileOfEither) {
    const char* name = "05-03-2007 14-07-09.qvx";
    // A second is taken by its .qvx or .pak file, by an unfinished .tmp of either, with or without
    // a further part before that ending, and by a numbered part. A part needs at least three
    // digits, so .002 and .1234 count while .2 does not. The whole name is compared: a letter in
    // front or another ending after .tmp frees it.
    const struct {
        const char* existing;
        bool takes;
    } cases[] = {
        {"05-03-2007 14-07-09.qvx", true},
        {"05-03-2007 14-07-09.pak", true},
        {"05-03-2007 14-07-09.qvx.tmp", true},
        {"05-03-2007 14-07-09.pak.tmp", true},
        {"05-03-2007 14-07-09.pak.0123abcd4567ef89.tmp", true},
        {"05-03-2007 14-07-09.qvx.002", true},
        {"05-03-2007 14-07-09.pak.1234", true},
        {"05-03-2007 14-07-09.qvx.2", false},
        {"05-03-2007 14-07-10.qvx", false},
        {"05-03-2007 14-07-09.qvx.part", false},
        {"05-03-2007 14-07-09.qvx.", false},
        {"05-03-2007 14-07-09.tmp", false},
        {"05-03-2007 14-07-09.qvx.tmp.txt", false},
        {"x05-03-2007 14-07-09.qvx", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog::BackupNameTakenBy(name, c.existing), c.takes) << c.existing;
        // Asking with the encrypted name must give the same answers, since both kinds of archive
        // share one date and time.
        EXPECT_EQ(catalog::BackupNameTakenBy("05-03-2007 14-07-09.pak", c.existing), c.takes)
            << "by the encrypted name: " << c.existing;
    }
}

// The parts of a cabinet set after the first never end in ".qvx" or ".pak",
// so the catalogue lists the first alone.
TEST(ArchiveNames, SetPartsAreNamedAfterTheArchiveAndReadBack) {
    // Part numbers are padded to three digits and simply grow beyond that, so 2 becomes 002 and
    // 1234 stays as it is.
    EXPECT_EQ(catalog::ArchivePartName("05-03-2007 14-07-09.qvx", 2), "05-03-2007 14-07-09.qvx.002");
    EXPECT_EQ(catalog::ArchivePartName("05-03-2007 14-07-09.pak", 1234), "05-03-2007 14-07-09.pak.1234");
    // Each part number has one accepted spelling: .02 is too short, .0002 has a zero too many, and
    // .1000 is right with four digits. The archive's own extension must be in lower case.
    const struct {
        const char* name;
        std::optional<std::string> archive;
    } cases[] = {
        {"05-03-2007 14-07-09.qvx.002", "05-03-2007 14-07-09.qvx"},
        {"05-03-2007 14-07-09.pak.999", "05-03-2007 14-07-09.pak"},
        {"05-03-2007 14-07-09.qvx.1000", "05-03-2007 14-07-09.qvx"},
        {"05-03-2007 14-07-09.qvx.001", std::nullopt},  // the first part is the archive itself
        {"05-03-2007 14-07-09.qvx.02", std::nullopt},
        {"05-03-2007 14-07-09.qvx.0002", std::nullopt},
        {"05-03-2007 14-07-09.qvx.00x", std::nullopt},
        {"05-03-2007 14-07-09.QVX.002", std::nullopt},
        {"05-03-2007 14-07-09.qvx", std::nullopt},
        {"05-03-2007 14-07-09.qvx.002.tmp", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog::ArchiveOfPart(c.name), c.archive) << c.name;
        // Checked only for names accepted as parts; the plain archive name in the table rightly
        // has such an extension.
        if (c.archive) {
            EXPECT_FALSE(catalog::HasPlainExtensionExactCase(c.name) ||
                         catalog::HasEncryptedExtensionExactCase(c.name))
                << c.name;
        }
    }
    const std::vector<std::string> names = {"a.qvx", "a.qvx.002", "a.qvx.003", "a.qvx.005", "b.qvx.002"};
    // Parts are followed from 002 upwards and end at the first gap: 004 is missing, so a.qvx.005
    // is left out. The archive itself and the parts of b.qvx are not listed either.
    EXPECT_EQ(catalog::ArchivePartsAmong("a.qvx", names), (std::vector<std::string>{"a.qvx.002", "a.qvx.003"}));
    EXPECT_TRUE(catalog::ArchivePartsAmong("c.qvx", names).empty());
}

TEST(ArchiveNames, SetFileExtensionReplacesOnlyTheLastExtension) {
    // An extension starts at the last dot after the last backslash or colon, so the dot in
    // dot.folder is left alone and D:.qvx becomes D:.pak. A dot at the very end is replaced and
    // not doubled, an empty extension removes the old one, and an empty name gives the extension
    // alone.
    const struct {
        const char* name;
        const char* ext;
        const char* result;
    } cases[] = {
        {"C:\\Backups\\09-01-2007 07-05-03.qvx", ".pak", "C:\\Backups\\09-01-2007 07-05-03.pak"},
        {"C:\\Backups\\a.b.pak", ".qvx", "C:\\Backups\\a.b.qvx"},
        {"C:\\Backups\\noext", ".pak", "C:\\Backups\\noext.pak"},
        {"C:\\dot.folder\\noext", ".pak", "C:\\dot.folder\\noext.pak"},
        {"C:name.qvx", ".pak", "C:name.pak"},
        {"D:.qvx", ".pak", "D:.pak"},
        {"trailing.", ".pak", "trailing.pak"},
        {"", ".pak", ".pak"},
        {"file.qvx", "", "file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog::SetFileExtension(c.name, c.ext), c.result) << c.name;
}

TEST(ArchiveNames, EncryptedArchivesAreTheirExtensionInAnyCase) {
    // Only the ending of the last path part counts, so a folder named x.qvx does not hide b.pak.
    for (const char* name : {"C:\\Backups\\a.pak", "C:\\Backups\\a.PAK", "a.Pak", "C:\\x.qvx\\b.pak"})
        EXPECT_TRUE(catalog::HasEncryptedExtensionIgnoringCase(name)) << name;
    // Names that merely contain the extension: in a folder, before another extension, with a
    // letter more, or without its dot.
    for (const char* name : {"C:\\Backups\\a.qvx", "C:\\dir.pak\\a", "a.pak.qvx", "a.paks", "pak", "C:.pak\\x", ""})
        EXPECT_FALSE(catalog::HasEncryptedExtensionIgnoringCase(name)) << name;
}

TEST(ArchiveNames, ListedArchivesAreTheirExtensionInExactCase) {
    // Here the letter case matters, so a.QVX and a.Pak are neither kind, while
    // HasEncryptedExtensionIgnoringCase accepts a.Pak. Of two extensions the last decides, and no
    // name in the table is both plain and encrypted.
    const struct {
        const char* name;
        bool plain;
        bool encrypted;
    } cases[] = {
        {"01-02-2003 04-05-06.qvx", true, false},
        {"01-02-2003 04-05-06.pak", false, true},
        {"a.QVX", false, false},
        {"a.Pak", false, false},
        {"a.qvx.pak", false, true},
        {"a.pak.qvx", true, false},
        {"qvx", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog::HasPlainExtensionExactCase(c.name), c.plain) << c.name;
        EXPECT_EQ(catalog::HasEncryptedExtensionExactCase(c.name), c.encrypted) << c.name;
    }
}

}  // namespace
