/*
 * Packs a folder into a cabinet, lists a cabinet's entries and extracts them, by driving the
 * archive components from a command line. Each command turns its paths into absolute ones, sets up
 * a component and reads its results. Packing and extracting announce their end by a signal, so
 * RunToEnd waits in an event loop, which needs the application object to exist already. Errors
 * come in two ways, as exceptions and as a failed state after the run, and both end in Fail.
 */
#include "cabinet_commands.h"

#include <QEventLoop>
#include <QObject>
#include <cstdio>
#include <exception>
#include <filesystem>

#include "archive/cab_compressor.h"
#include "archive/cab_decompressor.h"
#include "archive/cab_error.h"

using namespace archive;

namespace {

// Returns the exit code, so a command can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "qvxcab: %s\n", message.c_str());
    return 1;
}

// A failure of the component's own, with which check failed where it says.
int Fail(const std::exception& error) {
    // The cast gives null for any other kind of exception, which then prints only its what() text.
    const auto* cabinetError = dynamic_cast<const ECabError*>(&error);
    if (cabinetError && !cabinetError->Detail().empty())
        return Fail(std::string(error.what()) + ": " + cabinetError->Detail());
    return Fail(error.what());
}

// Starts a run and delivers its notifications until it has ended.
template <typename Start>
void RunToEnd(TCompressorBase& component, Start start) {
    // The connection is made before the start so that the end cannot be missed. Ended has to
    // arrive while exec is running: a quit before that has no effect on the loop.
    QEventLoop loop;
    QObject::connect(&component, &TCompressorBase::Ended, &loop, &QEventLoop::quit);
    start();
    loop.exec();
}

// Works on the text alone: in /tmp, "a/../b.cab" becomes "/tmp/b.cab". The file need not exist
// yet, and symbolic links are not resolved.
std::string AbsolutePath(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

// Ends the path in exactly one slash: in /tmp, both "out" and "out/" give "/tmp/out/".
std::string AsFolder(const std::string& path) {
    std::string folder = AbsolutePath(path);
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

// The date packs years since 1980, month and day into 7, 4 and 5 bits; the time packs hours,
// minutes and two-second steps into 5, 6 and 5. So time 0x6C30 is 13, 33 and 16, printed as
// 13:33:32, and odd seconds cannot occur.
std::string FormatDosDateTime(std::uint16_t date, std::uint16_t time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", 1980 + (date >> 9), (date >> 5) & 0x0F,
                  date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    return text;
}

}  // namespace

int RunCreateCommand(const std::string& archive, const std::string& folder) {
    if (!std::filesystem::is_directory(folder))
        return Fail("not a folder: " + folder);
    try {
        QObject owner;
        auto* compressor = new TCabCompressor(&owner);
        compressor->Loaded();
        compressor->ClearFiles();
        // The largest signed 32-bit number, to keep everything in one cabinet. A folder that still
        // spills over is reported as a failure after the run.
        compressor->SetMaxCabSize(2147483647);
        compressor->SetCabFileName(AbsolutePath(archive));
        compressor->AddFiles(AsFolder(folder), "*.*", true, false);
        RunToEnd(*compressor, [compressor] { compressor->Compress(); });
        if (compressor->Failed())
            return Fail(compressor->LastError());
        if (compressor->SpilledIntoNextCabinet())
            return Fail("the folder does not fit one cabinet: " + archive);
    } catch (const std::exception& error) {
        return Fail(error);
    }
    return 0;
}

int RunListCommand(const std::string& archive) {
    try {
        QObject owner;
        auto* decompressor = new TCabDecompressor(&owner);
        decompressor->Loaded();
        decompressor->SetCabFileName(AbsolutePath(archive));
        for (int index = 0; index < decompressor->FileCount(); ++index) {
            const TFileData& entry = decompressor->Files(index);
            std::printf("%12u  %s  %s\n", entry.Size, FormatDosDateTime(entry.Date, entry.Time).c_str(),
                        entry.FileName.c_str());
        }
    } catch (const std::exception& error) {
        return Fail(error);
    }
    return 0;
}

int RunExtractCommand(const std::string& archive, const std::string& folder) {
    try {
        std::filesystem::create_directories(folder);
        QObject owner;
        auto* decompressor = new TCabDecompressor(&owner);
        decompressor->Loaded();
        decompressor->SetCabFileName(AbsolutePath(archive));
        decompressor->SetTargetDir(AsFolder(folder));
        // Selects every entry before the run, since the command extracts the whole cabinet.
        for (int index = 0; index < decompressor->FileCount(); ++index)
            decompressor->Files(index).SetSelected(true);
        RunToEnd(*decompressor, [decompressor] { decompressor->Extract(); });
        if (decompressor->Failed())
            return Fail(decompressor->LastError());
    } catch (const std::exception& error) {
        return Fail(error);
    }
    return 0;
}
