#pragma once

#include <string>

#include <QDateTime>

namespace catalog {

// "DD-MM-YYYY HH-MM-SS.qvx" from a local date and time; the year keeps all its
// digits, the rest are padded to two. Two backups in one second share a name.
std::string MakeBackupFileName(const QDateTime& localNow);
std::string MakeBackupFileName();  // from the clock

// The local date and time an archive name encodes (milliseconds 0), or the
// current date and time when the name holds none: a missing or non-numeric
// part, or a date or time that does not exist.
QDateTime BackupFileNameToDateTime(const std::string& fileName);

// True only for a name this program gives an archive: exactly what
// MakeBackupFileName writes for some moment, ending in ".qvx" or ".pak".
bool IsBackupFileName(const std::string& fileName);

// Name with its extension (from the last point of its file-name part on)
// replaced by ext; a name without extension gets ext appended.
std::string SetFileExtension(const std::string& fileName, const std::string& ext);

// An archive is encrypted when the extension of its name is ".pak" in any
// letter case.
bool IsEncryptedArchiveName(const std::string& fileName);

}  // namespace catalog
