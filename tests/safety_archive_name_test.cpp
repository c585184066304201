/*
 * Pins down how the name of a safety archive carries the time of the archive about to be restored,
 * and how that time is read back. Two tests treat naming and reading back as plain string
 * functions, with no file on disk. The last test puts such names into a hand-made prefix and
 * follows them through the catalogue, the text and JSON of the list command, and retention. It
 * sorts the entries once, and its checks by index depend on that order; retention runs last
 * because it deletes a file.
 */
#include "app/safety_archive_name.h"

#include "app/archive_retention.h"
#include "app/backup_catalogue.h"
#include "app/command_line/list_command.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using app::RestoredArchiveOf;
using app::SafetyArchiveName;

TEST(SafetyArchiveName, MarksTheArchiveWithTheTimeOfTheOneRestored) {
    struct Case {
        const char* archive;
        const char* source;
        const char* named;
        const char* restored;  // as read back from the name
    } cases[] = {
        {"17-12-2026 13-05-00.qvx", "15-12-2026 10-00-00.qvx",
         "17-12-2026 13-05-00 before restoring 15-12-2026 10-00-00.qvx", "15-12-2026 10-00-00"},
        {"17-12-2026 13-05-00.pak", "15-12-2026 10-00-00.qvx",
         "17-12-2026 13-05-00 before restoring 15-12-2026 10-00-00.pak", "15-12-2026 10-00-00"},
        {"17-12-2026 13-05-00.qvx", "15-12-2026 10-00-00.pak",
         "17-12-2026 13-05-00 before restoring 15-12-2026 10-00-00.qvx", "15-12-2026 10-00-00"},
        // A safety archive restored in turn is named by its own time.
        {"17-12-2026 13-05-00.qvx", "16-12-2026 08-00-00 before restoring 15-12-2026 10-00-00.pak",
         "17-12-2026 13-05-00 before restoring 16-12-2026 08-00-00.qvx", "16-12-2026 08-00-00"},
        {"17-12-2026 13-05-00.qvx", "renamed by hand.qvx", "17-12-2026 13-05-00 before restoring.qvx", ""},
    };
    // Reading back starts from the expected name, not from the one just made, so a fault in one
    // direction cannot hide a fault in the other. The extension follows the new archive, not the
    // source: a .pak made before restoring a .qvx stays .pak. A source without a time still leaves
    // the mark, which reads back as an empty string and not as nullopt.
    for (const Case& c : cases) {
        EXPECT_EQ(SafetyArchiveName(c.archive, c.source), c.named) << c.source;
        EXPECT_EQ(RestoredArchiveOf(c.named), std::optional<std::string>(c.restored)) << c.named;
    }
}

TEST(SafetyArchiveName, OtherNamesCarryNoMark) {
    for (const char* name : {"17-12-2026 13-05-00.qvx", "17-12-2026 13-05-00 before restoring 15-12-2026 10-00-00.QVX",
                             "17-12-2026 13-05-00 before restoring 15-12-2026 10-00-00.qvx.tmp",
                             "x before restoring.qvx", "17-12-2026 13-05-00 before restoring 31-02-2026 10-00-00.qvx",
                             "17-12-2026 13-05-00 before restoring15-12-2026 10-00-00.qvx", "before restoring.pak"})
        EXPECT_EQ(RestoredArchiveOf(name), std::nullopt) << name;
}

// The catalogue lists a safety archive like any other, at its own time, with
// its mark; retention neither counts nor removes it.
TEST(SafetyArchiveName, CatalogueAndListShowTheMarkAndRetentionLeavesItAlone) {
    testsupport::HandMadePrefix prefix("");
    const fs::path folder = prefix.DriveC() / "B";
    const std::string safety = "17-12-2026 13-05-00 before restoring 15-12-2026 10-00-00.qvx";
    for (const std::string name : {"15-12-2026 10-00-00.qvx", "16-12-2026 10-00-00.qvx", safety.c_str()})
        testsupport::WriteFile(folder / name, "MSCF");

    std::vector<app::CatalogueEntry> entries = app::ReadBackupCatalogue("C:\\B");
    // The safety archive is the newest at 17-12, so it becomes entry 0 and the ordinary archive of
    // 16-12 entry 1.
    app::SortNewestFirst(entries);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].FileName, safety);
    EXPECT_EQ(entries[0].BeforeRestoring, std::optional<std::string>("15-12-2026 10-00-00"));
    EXPECT_EQ(entries[1].BeforeRestoring, std::nullopt);
    EXPECT_TRUE(app::SafetyMarkText(entries[0]).startsWith(" (before restoring "));
    EXPECT_EQ(app::SafetyMarkText(entries[1]), QString());

    const std::string text = app::CatalogueText(entries);
    EXPECT_NE(text.find("plain (before restoring "), std::string::npos) << text;
    const QJsonArray json =
        QJsonDocument::fromJson(QByteArray::fromStdString(app::CatalogueJson(entries, "C:\\B"))).array();
    EXPECT_EQ(json[0].toObject()["beforeRestoring"].toString(), "15-12-2026 10-00-00");
    EXPECT_TRUE(json[1].toObject()["beforeRestoring"].isNull());

    // One archive is to be kept, and the one of 16-12 fills that place, so 15-12 goes. Were the
    // safety archive counted, it would be the newest and the one of 16-12 would go too.
    const app::RetentionResult kept = app::RemoveOldArchives("C:\\B", 1, "");
    EXPECT_EQ(kept.Removed, std::vector<std::string>{"15-12-2026 10-00-00.qvx"});
    EXPECT_TRUE(fs::exists(folder / safety));
}

}  // namespace
