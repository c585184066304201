/*
 * Prints the archives of the backup folder as aligned text or as JSON. RunListCommand settles the
 * folder, reads and sorts the entries, then reads each plain archive's list of unsaved items and
 * hands both to one of the two formatters. Entries and problem lists are matched by position
 * alone, so the entries must not be reordered once ReadProblemLists has run. The formatters build
 * strings and print nothing; output happens in one place at the end.
 */
#include "app/command_line/list_command.h"

#include "app/command_line/exit_codes.h"
#include "app/command_line/program_settings.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "platform/date_time_text.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"
#include "restore/archive_problems.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace app {

namespace {

// Goes by the extension of the file name; the archive itself is not opened.
std::string Kind(const CatalogueEntry& entry) {
    return catalog::HasEncryptedExtensionIgnoringCase(entry.FileName) ? "encrypted" : "plain";
}

// Columns of text padded to their widest, counted in characters, not bytes.
std::string Padded(const QString& text, qsizetype width) {
    // The width is the largest size in the column, so the difference is never negative: a name of
    // 10 in a column of 14 gets four spaces.
    return (text + QString(width - text.size(), QLatin1Char(' '))).toStdString();
}

// Three answers have to be told apart: a null pointer when no list was passed for this entry (the
// formatters' default is an empty argument), a nullopt when the problems are not known, and a
// list, empty for a complete archive.
const std::optional<std::vector<catalog::ItemProblem>>* ProblemsOf(const ArchiveProblemLists& problems,
                                                                   std::size_t entry) {
    return entry < problems.size() ? &problems[entry] : nullptr;
}

}  // namespace

// Adds exactly one element per entry, a nullopt for an encrypted one, because skipping an entry
// would shift the problems of all later ones.
ArchiveProblemLists ReadProblemLists(const std::vector<CatalogueEntry>& entries, const std::string& folder) {
    ArchiveProblemLists lists;
    for (const CatalogueEntry& entry : entries)
        lists.push_back(catalog::HasEncryptedExtensionIgnoringCase(entry.FileName)
                            ? std::nullopt
                            : restore::ReadArchiveProblems(HostPathOf(platform::JoinPath(folder, entry.FileName))));
    return lists;
}

std::string CatalogueText(const std::vector<CatalogueEntry>& entries, const ArchiveProblemLists& problems) {
    struct Row {
        QString name, time, size;
        std::string kind;
    };
    // The rows are collected first and written in a second pass, since the column widths are known
    // only after the last entry.
    std::vector<Row> rows;
    qsizetype nameWidth = 0, timeWidth = 0, sizeWidth = 0;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const CatalogueEntry& entry = entries[index];
        Row row{QString::fromStdString(entry.FileName),
                platform::DateTimeText(catalog::BackupFileNameToDateTime(entry.FileName)), FormatByteCount(entry.Size),
                // A safety archive says, after its kind, what restore it was made before.
                Kind(entry) + SafetyMarkText(entry).toStdString()};
        // Unknown problems add nothing to the line, so in this listing such an archive looks like
        // a complete one; the JSON tells them apart by null.
        if (const auto* listed = ProblemsOf(problems, index); listed && *listed && !(*listed)->empty())
            row.kind += "  " + restore::IncompleteText((*listed)->size());
        nameWidth = std::max(nameWidth, row.name.size());
        timeWidth = std::max(timeWidth, row.time.size());
        sizeWidth = std::max(sizeWidth, row.size.size());
        rows.push_back(std::move(row));
    }
    std::string text;
    // Sizes are padded on the left so that they line up at the right. The kind comes last and
    // needs no padding.
    for (const Row& row : rows)
        text += Padded(row.name, nameWidth) + "  " + Padded(row.time, timeWidth) + "  " +
                (QString(sizeWidth - row.size.size(), QLatin1Char(' ')) + row.size).toStdString() + "  " + row.kind +
                "\n";
    return text;
}

std::string CatalogueJson(const std::vector<CatalogueEntry>& entries, const std::string& folder,
                          const ArchiveProblemLists& problems) {
    QJsonArray archives;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const CatalogueEntry& entry = entries[index];
        QJsonObject archive;
        archive["file"] = QString::fromStdString(entry.FileName);
        archive["path"] = QString::fromStdString(HostPathOf(platform::JoinPath(folder, entry.FileName)).string());
        const QDateTime time = catalog::BackupFileNameToDateTime(entry.FileName);
        // Qt writes a local time in ISO form without its offset. Converting it to a time with a
        // fixed offset, the one valid at that moment, puts the offset into the text, for example
        // "+02:00".
        archive["time"] = time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
        // QJsonValue has several number constructors; the cast settles on the 64-bit integer one.
        archive["size"] = static_cast<qint64>(entry.Size);
        archive["encrypted"] = catalog::HasEncryptedExtensionIgnoringCase(entry.FileName);
        // A safety archive names the archive it was made before restoring, by
        // the time in that archive's name; null for every other archive.
        archive["beforeRestoring"] =
            entry.BeforeRestoring ? QJsonValue(QString::fromStdString(*entry.BeforeRestoring)) : QJsonValue();
        // Both keys start as null, so every object has them. A known empty list turns them into
        // false and [], which is a different answer from null.
        archive["incomplete"] = QJsonValue();
        archive["problems"] = QJsonValue();
        if (const auto* listed = ProblemsOf(problems, index); listed && *listed) {
            QJsonArray items;
            for (const catalog::ItemProblem& problem : **listed)
                items.append(QJsonObject{{"item", QString::fromStdString(problem.Item)},
                                         {"reason", QString::fromStdString(problem.Reason)}});
            archive["incomplete"] = !items.isEmpty();
            archive["problems"] = items;
        }
        archives.append(archive);
    }
    return QJsonDocument(archives).toJson(QJsonDocument::Indented).toStdString();
}

int RunListCommand(const CommandLineOptions& options) {
    // Has to come before the --folder argument is applied: loading the options may set the backup
    // root, and the folder given on the command line is meant to have the last word.
    if (const auto problem = LoadProgramSettings()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return ExitFailed;
    }
    if (options.Folder) {
        if (const auto problem = UseFolderArgument(*options.Folder)) {
            std::fprintf(stderr, "%s\n", problem->c_str());
            return ExitFailed;
        }
    }
    const std::string folder = catalog::GetBackupFolder();
    // The window shows an empty list for a folder it cannot read; a script
    // is better told that a folder it named is not there.
    if (options.Folder && !platform::DirectoryExists(folder)) {
        std::fprintf(stderr, "The folder \"%s\" does not exist\n", options.Folder->c_str());
        return ExitFailed;
    }
    std::vector<CatalogueEntry> entries = ReadBackupCatalogue(folder);
    // Sorting comes before ReadProblemLists, whose result follows the order the entries have at
    // that moment.
    SortNewestFirst(entries);
    const ArchiveProblemLists problems = ReadProblemLists(entries, folder);
    const std::string text = options.Json ? CatalogueJson(entries, folder, problems) : CatalogueText(entries, problems);
    // Writes by length, so the text is not read as a format and a "%" in a file name stays as it
    // is.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return ExitCompleted;
}

}  // namespace app
