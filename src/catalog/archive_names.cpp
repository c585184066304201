/*
 * Builds and reads archive names, in which the date and time tell one backup from another. Reading
 * is lenient: BackupFileNameDateTime accepts repeated delimiters, unpadded numbers and any text
 * after the time. Where a name must be exact, the code decodes it, builds it again and compares,
 * as IsBackupFileName does with MakeBackupFileName and ArchivePartNumber with ArchivePartName. A
 * change to how names are written therefore also changes which existing files are recognised.
 * BeginsAsArchive alone looks into a file rather than at its name.
 */
#include "catalog/archive_names.h"

#include "platform/cabinet/cabinet_format.h"
#include "platform/crypto/crypt_header.h"
#include "platform/text_case.h"
#include "platform/windows_paths.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

namespace catalog {

namespace {

std::string TwoDigits(int number) {
    std::string text = std::to_string(number);
    if (text.size() < 2)
        text.insert(0, 2 - text.size(), '0');
    return text;
}

// Words between runs of the delimiter, leading and trailing runs ignored.
std::vector<std::string_view> SplitWords(std::string_view text, char delimiter) {
    // The words are views into text, so they must not outlive the string the caller passed.
    std::vector<std::string_view> words;
    std::size_t start = 0;
    while (true) {
        start = text.find_first_not_of(delimiter, start);
        if (start == std::string_view::npos)
            return words;
        std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos)
            end = text.size();
        words.push_back(text.substr(start, end - start));
        start = end;
    }
}

// Plain decimal digits only; large enough numbers fail the date checks anyway,
// so anything above 99999 is refused before it could overflow.
std::optional<int> ParseNumber(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int value = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9')
            return std::nullopt;
        // The value is at most 99999 before each step, so it reaches 999999 at most before the
        // check below refuses it, well within an int. Leading zeros are harmless: "007" gives 7.
        value = value * 10 + (digit - '0');
        if (value > 99999)
            return std::nullopt;
    }
    return value;
}

}  // namespace

std::string MakeBackupFileName(const QDateTime& localNow) {
    const QDate date = localNow.date();
    const QTime time = localNow.time();
    return TwoDigits(date.day()) + '-' + TwoDigits(date.month()) + '-' + TwoDigits(date.year()) + ' ' +
           TwoDigits(time.hour()) + '-' + TwoDigits(time.minute()) + '-' + TwoDigits(time.second()) +
           kPlainArchiveExtension;
}

std::string MakeBackupFileName() {
    return MakeBackupFileName(QDateTime::currentDateTime());
}

std::string NextBackupFileName(const std::string& fileName) {
    // The addition carries through the whole date: "31-12-2024 23-59-59.qvx" gives "01-01-2025
    // 00-00-00.qvx".
    return MakeBackupFileName(BackupFileNameToDateTime(fileName).addSecs(1));
}

bool BackupNameTakenBy(const std::string& fileName, std::string_view existing) {
    // Both forms are tested whichever extension fileName has, so a plain and an encrypted archive
    // never share a second.
    const std::string plain = SetFileExtension(fileName, kPlainArchiveExtension);
    const std::string encrypted = SetFileExtension(fileName, kEncryptedArchiveExtension);
    if (existing == plain || existing == encrypted)
        return true;
    // The length is compared first, which keeps the index within existing. The point after the
    // name may be that of ".tmp" itself, so "<name>.tmp" matches as well as "<name>.002.tmp".
    const auto unfinishedOf = [existing](const std::string& name) {
        return existing.size() > name.size() + 1 && existing.starts_with(name) && existing[name.size()] == '.' &&
               existing.ends_with(".tmp");
    };
    return unfinishedOf(plain) || unfinishedOf(encrypted) || ArchivePartNumber(plain, existing) ||
           ArchivePartNumber(encrypted, existing);
}

QDateTime BackupFileNameToDateTime(const std::string& fileName) {
    if (const auto decoded = BackupFileNameDateTime(fileName))
        return *decoded;
    return QDateTime::currentDateTime();
}

std::optional<QDateTime> BackupFileNameDateTime(const std::string& fileName) {
    const std::vector<std::string_view> words = SplitWords(fileName, ' ');
    if (words.size() < 2)
        return std::nullopt;
    // Cutting at the first point drops every extension at once: "10-20-30.qvx.002" leaves
    // "10-20-30".
    const std::string_view timeWord = words[1].substr(0, words[1].find('.'));
    const std::vector<std::string_view> dateParts = SplitWords(words[0], '-');
    const std::vector<std::string_view> timeParts = SplitWords(timeWord, '-');
    if (dateParts.size() < 3 || timeParts.size() < 3)
        return std::nullopt;

    // The order is day, month, year, so "05-03-2024" is 5 March. Parts after the third are ignored
    // here.
    const auto day = ParseNumber(dateParts[0]), month = ParseNumber(dateParts[1]), year = ParseNumber(dateParts[2]);
    const auto hour = ParseNumber(timeParts[0]), minute = ParseNumber(timeParts[1]), second = ParseNumber(timeParts[2]);
    if (!day || !month || !year || !hour || !minute || !second)
        return std::nullopt;
    // ParseNumber lets through up to 99999, so the year needs its own bound.
    if (*year < 1 || *year > 9999)
        return std::nullopt;
    if (!QDate::isValid(*year, *month, *day) || !QTime::isValid(*hour, *minute, *second, 0))
        return std::nullopt;
    // Date and time were each checked alone; together they must also be a valid local moment,
    // which a clock change can prevent.
    QDateTime decoded(QDate(*year, *month, *day), QTime(*hour, *minute, *second, 0));
    if (!decoded.isValid())
        return std::nullopt;
    return decoded;
}

bool IsBackupFileName(const std::string& fileName) {
    const auto decoded = BackupFileNameDateTime(fileName);
    if (!decoded)
        return false;
    // "5-3-2024 10-20-30.qvx" decodes, but is rebuilt as "05-03-2024 10-20-30.qvx" and so is
    // refused.
    const std::string plain = MakeBackupFileName(*decoded);
    return fileName == plain || fileName == SetFileExtension(plain, kEncryptedArchiveExtension);
}

std::string SetFileExtension(const std::string& fileName, const std::string& ext) {
    // Searching for the separators too keeps a point in a folder name from passing for an
    // extension: in "C:\a.b\file" the last mark is the backslash, and ext is appended.
    const std::size_t mark = fileName.find_last_of(".\\:");
    if (mark != std::string::npos && fileName[mark] == '.')
        return fileName.substr(0, mark) + ext;
    return fileName + ext;
}

bool HasEncryptedExtensionIgnoringCase(const std::string& fileName) {
    const std::size_t mark = fileName.find_last_of(".\\:");
    return mark != std::string::npos && fileName[mark] == '.' &&
           platform::EqualIgnoringCase(std::string_view(fileName).substr(mark), kEncryptedArchiveExtension);
}

bool HasPlainExtensionExactCase(std::string_view fileName) {
    return fileName.ends_with(kPlainArchiveExtension);
}

bool HasEncryptedExtensionExactCase(std::string_view fileName) {
    return fileName.ends_with(kEncryptedArchiveExtension);
}

namespace {

// A minimum, not a fixed width: part 2 ends in ".002", part 1000 in ".1000".
constexpr std::size_t kPartDigits = 3;

}  // namespace

std::string ArchivePartName(const std::string& archiveName, int number) {
    std::string digits = std::to_string(number);
    if (digits.size() < kPartDigits)
        digits.insert(0, kPartDigits - digits.size(), '0');
    return archiveName + "." + digits;
}

std::optional<int> ArchivePartNumber(std::string_view archiveName, std::string_view fileName) {
    // The length test comes first because the index below it needs a character after the archive
    // name, and at least one more must follow the point.
    if (fileName.size() <= archiveName.size() + 1 || !fileName.starts_with(archiveName) ||
        fileName[archiveName.size()] != '.')
        return std::nullopt;
    const std::string_view digits = fileName.substr(archiveName.size() + 1);
    // For "<archive>.0002" this gives 2, but the name rebuilt from 2 ends in ".002", so the
    // comparison below refuses it. Part 1 is refused as well, since the first part carries the
    // archive's own name.
    const std::optional<int> number = digits.size() >= kPartDigits ? ParseNumber(digits) : std::nullopt;
    // Only the name the part was given: no other digits lead to the same number.
    if (!number || *number < 2 || ArchivePartName(std::string(archiveName), *number) != fileName)
        return std::nullopt;
    return number;
}

std::optional<std::string> ArchiveOfPart(std::string_view fileName) {
    const std::size_t mark = fileName.rfind('.');
    if (mark == std::string_view::npos)
        return std::nullopt;
    const std::string archive(fileName.substr(0, mark));
    // Without this check "notes.002" would pass as a part of "notes", because ArchivePartNumber
    // accepts any archive name.
    if (!HasPlainExtensionExactCase(archive) && !HasEncryptedExtensionExactCase(archive))
        return std::nullopt;
    if (!ArchivePartNumber(archive, fileName))
        return std::nullopt;
    return archive;
}

std::vector<std::string> ArchivePartsAmong(const std::string& archiveName, const std::vector<std::string>& names) {
    std::vector<std::string> parts;
    // The count stops at the first gap: with parts 002 and 004 present, only 002 is answered.
    for (int number = 2;; ++number) {
        const std::string part = ArchivePartName(archiveName, number);
        if (std::find(names.begin(), names.end(), part) == names.end())
            return parts;
        parts.push_back(part);
    }
}

bool BeginsAsArchive(const std::string& windowsPath, const std::string& fileName) {
    std::array<unsigned char, platform::crypto::HeaderSize> start{};
    std::ifstream file(platform::ToHostPath(windowsPath), std::ios::binary);
    file.read(reinterpret_cast<char*>(start.data()), static_cast<std::streamsize>(start.size()));
    // Only the bytes really read are passed on. A file that does not open gives a count of 0 and
    // an empty span.
    const std::span<const unsigned char> read(start.data(), static_cast<std::size_t>(file.gcount()));
    return HasEncryptedExtensionExactCase(fileName) ? platform::crypto::HasEncryptedSignature(read)
                                                    : platform::cabinet_format::HasCabinetSignature(read);
}

}  // namespace catalog
