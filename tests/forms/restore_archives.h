#pragma once

// Real backup archives for the restore form tests, packed and encrypted by
// the program's own archive tool, and a prefix whose drive C: holds them.

#include "support/hand_made_prefix.h"
#include "support/test_files.h"

#include <QProcess>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace restoretest {

using Files = std::map<std::string, std::string>;

inline QString ArchiveTool() {
    return QString::fromLocal8Bit(std::getenv("QVX_BUILD_DIR")) + QStringLiteral("/qvxcab");
}

// Runs the archive tool; the password, when given, goes to its standard input.
inline bool RunArchiveTool(const QStringList& arguments, const std::string& password = {}) {
    QProcess tool;
    tool.start(ArchiveTool(), arguments);
    if (!password.empty())
        tool.write(QByteArray::fromStdString(password + "\n"));
    tool.closeWriteChannel();
    if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning() << "qvxcab" << arguments << "failed:" << tool.readAllStandardError();
        return false;
    }
    return true;
}

inline void WriteFiles(const std::filesystem::path& folder, const Files& files) {
    for (const auto& [name, contents] : files)
        testsupport::WriteFile(folder / name, contents);
}

inline bool PackFolder(const std::filesystem::path& cabinet, const std::filesystem::path& folder) {
    return RunArchiveTool(
        {QStringLiteral("c"), QString::fromStdString(cabinet.string()), QString::fromStdString(folder.string())});
}

// A plain cabinet of the files, packed as a backup run packs its staging folder.
inline bool MakePlainArchive(const std::filesystem::path& cabinet, const Files& files) {
    testsupport::TemporaryFolder source;
    WriteFiles(source.Path(), files);
    return PackFolder(cabinet, source.Path());
}

inline bool Encrypt(const std::filesystem::path& plain, const std::filesystem::path& encrypted,
                    const std::string& password) {
    return RunArchiveTool(
        {QStringLiteral("e"), QString::fromStdString(plain.string()), QString::fromStdString(encrypted.string())},
        password);
}

// The files directly in a folder with their contents.
inline Files FilesIn(const std::filesystem::path& folder) {
    Files files;
    if (!std::filesystem::is_directory(folder))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = testsupport::ReadFile(entry.path());
    return files;
}

}  // namespace restoretest
