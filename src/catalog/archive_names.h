#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QDateTime>

namespace catalog {

// The extensions the program gives an archive: a cabinet as it is, and the
// same cabinet encrypted.
inline constexpr const char* kPlainArchiveExtension = ".qvx";
inline constexpr const char* kEncryptedArchiveExtension = ".pak";

// "DD-MM-YYYY HH-MM-SS.qvx" from a local date and time; the year keeps all its
// digits, the rest are padded to two. Two backups in one second share a name,
// so a run takes the next free one (NextBackupFileName, BackupNameTakenBy).
std::string MakeBackupFileName(const QDateTime& localNow);
std::string MakeBackupFileName();  // from the clock

// The ".qvx" name of the second after the one fileName encodes (after the
// current second when it encodes none).
std::string NextBackupFileName(const std::string& fileName);

// True when a file named existing in the backup folder keeps a run from
// using fileName: the same name as a plain or encrypted archive, a further
// part of either's set, or an unfinished file of either (the name, a point,
// anything, ".tmp").
bool BackupNameTakenBy(const std::string& fileName, std::string_view existing);

// The local date and time an archive name encodes (milliseconds 0), or the
// current date and time when the name holds none: a missing or non-numeric
// part, or a date or time that does not exist.
QDateTime BackupFileNameToDateTime(const std::string& fileName);

// The local date and time an archive name encodes, as BackupFileNameToDateTime
// reads it; nothing when it encodes none.
std::optional<QDateTime> BackupFileNameDateTime(const std::string& fileName);

// True only for a name this program gives an archive: exactly what
// MakeBackupFileName writes for some moment, ending in ".qvx" or ".pak".
bool IsBackupFileName(const std::string& fileName);

// Name with its extension (from the last point of its file-name part on)
// replaced by ext; a name without extension gets ext appended.
std::string SetFileExtension(const std::string& fileName, const std::string& ext);

// The name's extension (from the last point of its file-name part on) is
// ".pak" in any letter case: how opening, verifying and listing an archive
// tell an encrypted one.
bool HasEncryptedExtensionIgnoringCase(const std::string& fileName);

// The name ends in exactly ".qvx" or exactly ".pak": how the backup folder's
// listing and its retention tell the archives this program wrote; a name that
// differs only in letter case is none of its archives.
bool HasPlainExtensionExactCase(std::string_view fileName);
bool HasEncryptedExtensionExactCase(std::string_view fileName);

// An archive larger than one cabinet is a cabinet set: the archive's own
// file is its first part, and the parts after it are named after it with a
// point and their number of at least three digits ("<archive name>.002"),
// so that the catalogue, which lists names ending in ".qvx" or ".pak", lists
// the first part alone. An encrypted set is the plain set's parts each
// encrypted on its own, named alike after the ".pak" file.
std::string ArchivePartName(const std::string& archiveName, int number);

// The number (2 and on) that fileName has as a part of archiveName's set,
// or nothing when it is no such part.
std::optional<int> ArchivePartNumber(std::string_view archiveName, std::string_view fileName);

// The name of the archive whose part fileName is, or nothing when fileName
// is no part of any archive.
std::optional<std::string> ArchiveOfPart(std::string_view fileName);

// The file names of the parts after the first of archiveName's set that
// names holds, from part 2 on, up to the first missing one.
std::vector<std::string> ArchivePartsAmong(const std::string& archiveName, const std::vector<std::string>& names);

// The file at the Windows path begins as the archive its name says: an
// encrypted one (exact-case ".pak") with the encrypted signature, any other
// with the cabinet signature. False when it cannot be read.
bool BeginsAsArchive(const std::string& windowsPath, const std::string& fileName);

}  // namespace catalog
