/*
 * Turns one reading of a backup folder into the list of its archives, and supplies what that list
 * needs: order, sort keys and texts. Listing and clearing up share one helper that marks plain
 * archives lying beside an encrypted twin; the listing skips the marked ones and the clearing
 * deletes only them. Two separate orders exist: one by the time in the file name, the other by a
 * key made from the file's last-write time.
 */
#include "app/backup_catalogue.h"

#include <QCoreApplication>

#include "app/safety_archive_name.h"
#include "catalog/archive_names.h"
#include "catalog/archive_parts.h"
#include "platform/date_time_text.h"
#include "platform/file_attributes.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace app {

namespace {

// The archives among a folder's files, and for each whether it is a plain
// archive beside its encrypted twin. Twins are found among the names listed,
// exactly as written: a name that merely differs in letter case is not an
// archive of this program.
struct ListedFile {
    platform::FileEntry File;
    bool EncryptionLeftover = false;
};

std::vector<ListedFile> ListArchiveFiles(const std::vector<platform::FileEntry>& files) {
    // All names are gathered before any file is judged, since a twin may come later in the listing
    // than its plain archive.
    std::set<std::string> names;
    for (const platform::FileEntry& file : files)
        names.insert(file.Name);

    std::vector<ListedFile> listed;
    for (const platform::FileEntry& file : files) {
        const bool plain = catalog::HasPlainExtensionExactCase(file.Name);
        if (!plain && !catalog::HasEncryptedExtensionExactCase(file.Name))
            continue;
        listed.push_back({file, plain && names.count(catalog::SetFileExtension(
                                             file.Name, catalog::kEncryptedArchiveExtension)) != 0});
    }
    return listed;
}

}  // namespace

std::vector<CatalogueEntry> ReadBackupCatalogue(const std::string& folder) {
    // A cabinet set is listed once, by its first part, with the size of all its parts.
    // The folder is read once, so parts made meanwhile are counted alike or not at all.
    const std::vector<platform::FileEntry> files = platform::FindFiles(folder, false);
    std::map<std::string, std::uint64_t> sizes;
    std::vector<std::string> names;
    for (const platform::FileEntry& file : files) {
        sizes[file.Name] = file.Size;
        names.push_back(file.Name);
    }
    std::vector<CatalogueEntry> entries;
    for (const ListedFile& listed : ListArchiveFiles(files)) {
        if (listed.EncryptionLeftover)
            continue;
        // Starts with the listed file's own size; the further parts are added from the sizes of
        // the same listing, not read from the disk again.
        std::uint64_t size = listed.File.Size;
        for (const std::string& part : catalog::ArchivePartsAmong(listed.File.Name, names))
            size += sizes[part];
        entries.push_back({listed.File.Name, size, listed.File.ModifiedUnixTime, RestoredArchiveOf(listed.File.Name)});
    }
    return entries;
}

QString SafetyMarkText(const CatalogueEntry& entry) {
    if (!entry.BeforeRestoring)
        return {};
    // An empty string still marks a safety archive, one whose name held no time; only a missing
    // value means an ordinary archive.
    if (entry.BeforeRestoring->empty())
        return QCoreApplication::translate("BackupCatalogue", " (before a restore)");
    // BeforeRestoring holds the bare time, so an extension is put on to make it a file name that
    // the catalogue's parser reads.
    const std::string restored = *entry.BeforeRestoring + catalog::kPlainArchiveExtension;
    return QCoreApplication::translate("BackupCatalogue", " (before restoring %1)")
        .arg(platform::DateTimeText(catalog::BackupFileNameToDateTime(restored)));
}

void RemoveEncryptionLeftovers(const std::string& folder) {
    for (const ListedFile& listed : ListArchiveFiles(platform::FindFiles(folder, false))) {
        if (!listed.EncryptionLeftover)
            continue;
        const std::string path = platform::JoinPath(folder, listed.File.Name);
        // Leaves the archive attribute as the only one, so a read-only mark is gone before the
        // deletion.
        platform::SetFileAttributes(path, platform::FILE_ATTRIBUTE_ARCHIVE);
        catalog::DeleteArchive(path);
    }
}

void SortNewestFirst(std::vector<CatalogueEntry>& entries) {
    // Each name is read once, not at every comparison.
    std::vector<std::pair<std::optional<QDateTime>, CatalogueEntry>> timed;
    // std::move is only a cast here: the name is read while the arguments are evaluated, and the
    // entry is emptied later, inside emplace_back.
    for (CatalogueEntry& entry : entries)
        timed.emplace_back(catalog::BackupFileNameDateTime(entry.FileName), std::move(entry));
    // Dated names come before undated ones, so a date is compared only with a date and the order
    // stays consistent, as the sort requires. Entries with equal times keep the order they came
    // in.
    std::stable_sort(timed.begin(), timed.end(), [](const auto& first, const auto& second) {
        if (first.first && second.first)
            return *first.first > *second.first;
        if (first.first || second.first)
            return first.first.has_value();
        return first.second.FileName < second.second.FileName;
    });
    entries.clear();
    for (auto& [time, entry] : timed)
        entries.push_back(std::move(entry));
}

std::uint32_t DosDateTime(std::int64_t unixTime) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(unixTime).toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    // The year has seven bits, 0 to 127 counted from 1980, so 2107 is the last that fits; others
    // would spill out of their field.
    if (date.year() < 1980 || date.year() > 2107)
        return 0;
    // For 2024-03-15 14:30:10 the date is 44 << 9 | 3 << 5 | 15 = 0x586F and the time 14 << 11 |
    // 30 << 5 | 5 = 0x73C5, together 0x586F73C5. Times within the same two seconds give the same
    // number.
    const std::uint32_t dosDate =
        (std::uint32_t(date.year() - 1980) << 9) | (std::uint32_t(date.month()) << 5) | std::uint32_t(date.day());
    const std::uint32_t dosTime =
        (std::uint32_t(time.hour()) << 11) | (std::uint32_t(time.minute()) << 5) | std::uint32_t(time.second() / 2);
    return (dosDate << 16) | dosTime;
}

std::uint32_t CatalogueKey(std::int64_t unixTime) {
    // A time outside the DOS years gives key 1, not 0.
    return DosDateTime(unixTime) + 1;
}

bool ListedBefore(std::uint32_t first, std::uint32_t second) {
    // The subtraction is unsigned so that it wraps instead of overflowing; the sign is read
    // afterwards. Keys 5 and 3 give -2, so 5 is listed first; equal keys give 0, so neither
    // precedes the other.
    return static_cast<std::int32_t>(second - first) < 0;
}

QString FormatByteCount(std::uint64_t count, const QLocale& locale) {
    const QString digits = QString::number(count);
    QString grouped;
    for (qsizetype index = 0; index < digits.size(); ++index) {
        // A separator goes in where a multiple of three digits remains: "1234567" gets one before
        // index 1 (six left) and index 4 (three left). The test for index 0 keeps "123456" from
        // starting with one.
        if (index > 0 && (digits.size() - index) % 3 == 0)
            grouped += locale.groupSeparator();
        grouped += digits[index];
    }
    return grouped;
}

}  // namespace app
