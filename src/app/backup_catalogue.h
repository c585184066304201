#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app {

// One archive of the backup folder as the main window lists it.
struct CatalogueEntry {
    std::string FileName;  // without folder; of a cabinet set, its first part
    std::uint64_t Size = 0;  // of a cabinet set, of all its parts
    std::int64_t ModifiedUnixTime = 0;
    // A safety archive, made before a restore: the time that names the
    // archive restored ("" when that name held none). Nothing for any other.
    std::optional<std::string> BeforeRestoring;
};

// How the catalogue shows a safety archive beside its time: " (before
// restoring <time of the archive restored>)"; "" for any other archive.
QString SafetyMarkText(const CatalogueEntry& entry);

// The archives in folder: files (hidden and system too) ending exactly in
// ".qvx" or ".pak". A plain archive whose encrypted twin (same name, ".pak")
// lies beside it is never listed. The parts of a cabinet set after the first
// end otherwise, so a set is listed once. Reading changes nothing in the folder.
// Empty when the folder cannot be read.
std::vector<CatalogueEntry> ReadBackupCatalogue(const std::string& folder);

// Deletes the plain archives of folder whose encrypted twin lies beside them:
// what an encryption left behind, as the main window clears it before listing.
void RemoveEncryptionLeftovers(const std::string& folder);

// Orders entries newest first by the backup time their names encode, the
// same for any file times; names encoding no time follow, by name.
void SortNewestFirst(std::vector<CatalogueEntry>& entries);

// A last-write time as the local packed DOS date (high 16 bits) and time (low
// 16 bits, seconds halved); 0 outside the years DOS can hold (1980 to 2107).
std::uint32_t DosDateTime(std::int64_t unixTime);

// The list's sort key of an archive: its DOS date and time plus one.
std::uint32_t CatalogueKey(std::int64_t unixTime);

// True when the archive with key first is listed before the one with key
// second: the larger key first, keys compared by their difference as signed
// 32-bit numbers, as the list's own comparison does.
bool ListedBefore(std::uint32_t first, std::uint32_t second);

// The digits of count grouped by threes from the right with the locale's
// group separator between groups, no unit ("1,234,567").
QString FormatByteCount(std::uint64_t count, const QLocale& locale = QLocale());

}  // namespace app
