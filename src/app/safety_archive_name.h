#pragma once

#include <optional>
#include <string>

namespace app {

// A safety archive, made just before a restore, carries its mark in its name,
// so the catalogue tells it without opening (or decrypting) it:
// "17-12-2026 13-05-00 before restoring 15-12-2026 10-00-00.qvx" is made at
// the first time before restoring the archive of the second. Its name still
// begins with its own time and ends in ".qvx" or ".pak", so the catalogue
// lists and orders it like any archive; retention, which counts only names
// a backup gives, leaves it alone.

// The name for the archive archiveName (as a backup run names it) made before
// restoring sourceArchiveName; without the source's time when its name holds
// none.
std::string SafetyArchiveName(const std::string& archiveName, const std::string& sourceArchiveName);

// For the name of a safety archive, the time in the name of the archive it
// was made before restoring ("15-12-2026 10-00-00", which names that archive
// but for its extension), "" when that name held none; nothing for any other
// name.
std::optional<std::string> RestoredArchiveOf(const std::string& fileName);

}  // namespace app
