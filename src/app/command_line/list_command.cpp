#include "app/command_line/list_command.h"

#include "app/command_line/exit_codes.h"
#include "app/command_line/program_settings.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "platform/date_time_text.h"
#include "platform/file_system.h"
#include "platform/path_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>

namespace app {

namespace {

std::string Kind(const CatalogueEntry& entry) {
    return catalog::HasEncryptedExtensionIgnoringCase(entry.FileName) ? "encrypted" : "plain";
}

// Columns of text padded to their widest, counted in characters, not bytes.
std::string Padded(const QString& text, qsizetype width) {
    return (text + QString(width - text.size(), QLatin1Char(' '))).toStdString();
}

}  // namespace

std::string CatalogueText(const std::vector<CatalogueEntry>& entries) {
    struct Row {
        QString name, time, size;
        std::string kind;
    };
    std::vector<Row> rows;
    qsizetype nameWidth = 0, timeWidth = 0, sizeWidth = 0;
    for (const CatalogueEntry& entry : entries) {
        Row row{QString::fromStdString(entry.FileName),
                platform::DateTimeText(catalog::BackupFileNameToDateTime(entry.FileName)), FormatByteCount(entry.Size),
                // A safety archive says, after its kind, what restore it was made before.
                Kind(entry) + SafetyMarkText(entry).toStdString()};
        nameWidth = std::max(nameWidth, row.name.size());
        timeWidth = std::max(timeWidth, row.time.size());
        sizeWidth = std::max(sizeWidth, row.size.size());
        rows.push_back(std::move(row));
    }
    std::string text;
    for (const Row& row : rows)
        text += Padded(row.name, nameWidth) + "  " + Padded(row.time, timeWidth) + "  " +
                (QString(sizeWidth - row.size.size(), QLatin1Char(' ')) + row.size).toStdString() + "  " + row.kind +
                "\n";
    return text;
}

std::string CatalogueJson(const std::vector<CatalogueEntry>& entries, const std::string& folder) {
    QJsonArray archives;
    for (const CatalogueEntry& entry : entries) {
        QJsonObject archive;
        archive["file"] = QString::fromStdString(entry.FileName);
        archive["path"] = QString::fromStdString(HostPathOf(platform::JoinPath(folder, entry.FileName)).string());
        const QDateTime time = catalog::BackupFileNameToDateTime(entry.FileName);
        archive["time"] = time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
        archive["size"] = static_cast<qint64>(entry.Size);
        archive["encrypted"] = catalog::HasEncryptedExtensionIgnoringCase(entry.FileName);
        // A safety archive names the archive it was made before restoring, by
        // the time in that archive's name; null for every other archive.
        archive["beforeRestoring"] =
            entry.BeforeRestoring ? QJsonValue(QString::fromStdString(*entry.BeforeRestoring)) : QJsonValue();
        archives.append(archive);
    }
    return QJsonDocument(archives).toJson(QJsonDocument::Indented).toStdString();
}

int RunListCommand(const CommandLineOptions& options) {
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
    SortNewestFirst(entries);
    const std::string text = options.Json ? CatalogueJson(entries, folder) : CatalogueText(entries);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return ExitCompleted;
}

}  // namespace app
