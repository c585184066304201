#include "restore/unpack_run.h"

#include <stdexcept>

#include "archive/cab_decompressor.h"
#include "archive/cab_error.h"
#include "archive/run_to_end.h"
#include "catalog/archive_names.h"
#include "platform/file_system.h"
#include "platform/windows_paths.h"
#include "restore/decrypted_archive.h"

namespace restore {

namespace {

// A plain archive beside an encrypted one of the same name is what an
// encryption left behind; it goes before decrypting, as the catalogue drops it.
void RemovePlainTwin(const std::string& archiveName) {
    const std::string twin = catalog::SetFileExtension(archiveName, catalog::kPlainArchiveExtension);
    if (platform::FileExists(twin))
        platform::DeleteFile(twin);
}

}  // namespace

UnpackRun::UnpackRun(archive::TCabDecompressor& decompressor, UnpackRunHooks hooks)
    : decompressor_(decompressor), hooks_(std::move(hooks)) {}

UnpackOutcome UnpackRun::Execute(const std::string& archiveName, const std::string& destFolder,
                                 const std::string& password) {
    error_.clear();
    if (!platform::FileExists(archiveName))
        return UnpackOutcome::NotFound;
    try {
        Unpack(archiveName, destFolder, password);
    } catch (const archive::ECabError& error) {
        error_ = error.Detail().empty() ? error.what() : std::string(error.what()) + ": " + error.Detail();
        return UnpackOutcome::Failed;
    } catch (const std::exception& error) {
        error_ = error.what();
        return UnpackOutcome::Failed;
    }
    return hooks_.cancelled() ? UnpackOutcome::Aborted : UnpackOutcome::Completed;
}

void UnpackRun::Unpack(const std::string& archiveName, const std::string& destFolder, const std::string& password) {
    if (!catalog::HasEncryptedExtensionIgnoringCase(archiveName)) {
        UnpackCabinet(archiveName, destFolder);
        return;
    }
    if (password.empty())
        throw std::runtime_error("encryption: no password to open it with");
    RemovePlainTwin(archiveName);
    hooks_.showPercent(0);
    DecryptedArchive plain;
    const bool decrypted = plain.Decrypt(platform::ToHostPath(archiveName), password, hooks_.progress);
    hooks_.showPercent(100);
    if (decrypted)
        UnpackCabinet(plain.Cabinet(), destFolder);
    else if (!hooks_.cancelled())
        throw std::runtime_error(plain.Error());
}

void UnpackRun::UnpackCabinet(const std::string& cabinet, const std::string& destFolder) {
    if (hooks_.cancelled())
        return;
    hooks_.showPercent(0);
    decompressor_.SetCabFileName(cabinet);
    decompressor_.SetTargetDir(destFolder);
    for (int index = 0; index < decompressor_.FileCount(); ++index)
        decompressor_.Files(index).SetSelected(true);

    archive::RunToEnd(decompressor_, [this] { decompressor_.Extract(); });

    // Part of the archive is no archive: the restore must not go on with it.
    if (!hooks_.cancelled() && decompressor_.Failed())
        throw std::runtime_error(decompressor_.LastError());
    hooks_.showPercent(100);
}

}  // namespace restore
