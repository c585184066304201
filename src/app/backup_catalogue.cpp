#include "app/backup_catalogue.h"

#include "catalog/archive_names.h"
#include "platform/file_attributes.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"

#include <QDateTime>

#include <algorithm>
#include <set>

namespace app {

std::vector<CatalogueEntry> ReadBackupCatalogue(const std::string& folder) {
    const std::vector<platform::FileEntry> files = platform::FindFiles(folder, false);
    // Twins are found among the names listed, exactly as written: a name that
    // merely differs in letter case is not an archive of this program.
    std::set<std::string> names;
    for (const platform::FileEntry& file : files)
        names.insert(file.Name);

    std::vector<CatalogueEntry> entries;
    for (const platform::FileEntry& file : files) {
        const bool plain = catalog::HasPlainExtensionExactCase(file.Name);
        if (!plain && !catalog::HasEncryptedExtensionExactCase(file.Name))
            continue;
        if (plain && names.count(catalog::SetFileExtension(file.Name, catalog::kEncryptedArchiveExtension)) != 0) {
            const std::string path = platform::JoinPath(folder, file.Name);
            platform::SetFileAttributes(path, platform::FILE_ATTRIBUTE_ARCHIVE);
            platform::DeleteFile(path);
            continue;
        }
        entries.push_back({file.Name, file.Size, file.ModifiedUnixTime});
    }
    return entries;
}

void SortNewestFirst(std::vector<CatalogueEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const CatalogueEntry& first, const CatalogueEntry& second) {
        const std::uint32_t firstKey = CatalogueKey(first.ModifiedUnixTime);
        const std::uint32_t secondKey = CatalogueKey(second.ModifiedUnixTime);
        if (firstKey != secondKey)
            return ListedBefore(firstKey, secondKey);
        return first.ModifiedUnixTime > second.ModifiedUnixTime;
    });
}

std::uint32_t DosDateTime(std::int64_t unixTime) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(unixTime).toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    if (date.year() < 1980 || date.year() > 2107)
        return 0;
    const std::uint32_t dosDate =
        (std::uint32_t(date.year() - 1980) << 9) | (std::uint32_t(date.month()) << 5) | std::uint32_t(date.day());
    const std::uint32_t dosTime =
        (std::uint32_t(time.hour()) << 11) | (std::uint32_t(time.minute()) << 5) | std::uint32_t(time.second() / 2);
    return (dosDate << 16) | dosTime;
}

std::uint32_t CatalogueKey(std::int64_t unixTime) {
    return DosDateTime(unixTime) + 1;
}

bool ListedBefore(std::uint32_t first, std::uint32_t second) {
    return static_cast<std::int32_t>(second - first) < 0;
}

QString FormatByteCount(std::uint64_t count, const QLocale& locale) {
    const QString digits = QString::number(count);
    QString grouped;
    for (qsizetype index = 0; index < digits.size(); ++index) {
        if (index > 0 && (digits.size() - index) % 3 == 0)
            grouped += locale.groupSeparator();
        grouped += digits[index];
    }
    return grouped;
}

}  // namespace app
