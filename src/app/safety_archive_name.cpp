/*
 * Builds and reads back the names of archives made before a restore. Building joins the archive's
 * own name, the mark and the source's time when it has one. Reading cuts the name at the mark and
 * accepts it only when the text before it, and any text after it, is a time the catalogue itself
 * would write.
 */
#include "app/safety_archive_name.h"

#include "catalog/archive_names.h"

#include <string_view>

namespace app {

namespace {

constexpr std::string_view kMark = " before restoring";

std::string WithoutExtension(const std::string& fileName) {
    return catalog::SetFileExtension(fileName, "");
}

// "DD-MM-YYYY HH-MM-SS" of a name that encodes a time, as a backup names it.
std::string Stamp(const std::string& fileName) {
    const auto time = catalog::BackupFileNameDateTime(fileName);
    return time ? WithoutExtension(catalog::MakeBackupFileName(*time)) : "";
}

bool IsStamp(const std::string& text) {
    // The catalogue checks whole file names, so an extension is put back before asking.
    return catalog::IsBackupFileName(text + catalog::kPlainArchiveExtension);
}

}  // namespace

std::string SafetyArchiveName(const std::string& archiveName, const std::string& sourceArchiveName) {
    const std::string extension = catalog::HasEncryptedExtensionExactCase(archiveName)
                                      ? catalog::kEncryptedArchiveExtension
                                      : catalog::kPlainArchiveExtension;
    const std::string source = Stamp(sourceArchiveName);
    return WithoutExtension(archiveName) + std::string(kMark) + (source.empty() ? "" : " " + source) + extension;
}

std::optional<std::string> RestoredArchiveOf(const std::string& fileName) {
    if (!catalog::HasPlainExtensionExactCase(fileName) && !catalog::HasEncryptedExtensionExactCase(fileName))
        return std::nullopt;
    const std::string base = WithoutExtension(fileName);
    const std::size_t mark = base.find(kMark);
    // In "17-12-2026 13-05-00 before restoring" the mark is found at 19, so the 19 characters
    // before it must be a time.
    if (mark == std::string::npos || !IsStamp(base.substr(0, mark)))
        return std::nullopt;
    const std::string rest = base.substr(mark + kMark.size());
    if (rest.empty())
        return "";
    // rest is not empty here, so front() is defined; the space is the one SafetyArchiveName puts
    // before the source's time.
    if (rest.front() != ' ' || !IsStamp(rest.substr(1)))
        return std::nullopt;
    return rest.substr(1);
}

}  // namespace app
