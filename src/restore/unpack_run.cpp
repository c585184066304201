/*
 * Turns one archive into unpacked files in a staging folder and reports the first fault that makes
 * them unusable. Execute clears the last fault, calls Unpack and turns the exceptions it catches
 * into a fault. A plain archive goes straight to UnpackCabinet, an encrypted one through
 * DecryptedArchive first; after extraction, CheckUnpacked compares the files on disk with the
 * cabinet's entries and the index. A cancelled step returns an empty fault, so Execute must ask
 * cancelled() at the end to tell Aborted from Completed.
 */
#include "restore/unpack_run.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "archive/cab_decompressor.h"
#include "archive/cab_error.h"
#include "archive/cab_host_path.h"
#include "archive/run_to_end.h"
#include "catalog/archive_names.h"
#include "catalog/archive_parts.h"
#include "catalog/backup_index.h"
#include "platform/file_system.h"
#include "platform/windows_paths.h"
#include "restore/background_flush.h"
#include "restore/decrypted_archive.h"
#include "restore/index_agreement.h"

namespace restore {

namespace {

// A plain archive beside an encrypted one of the same name is what an
// encryption left behind; it goes before decrypting, as the catalogue drops it.
void RemovePlainTwin(const std::string& archiveName) {
    const std::string twin = catalog::SetFileExtension(archiveName, catalog::kPlainArchiveExtension);
    if (platform::FileExists(twin))
        catalog::DeleteArchive(twin);
}

// Listing the cabinet refused its header or its entries.
ArchiveFault ListingFault(const archive::ECabError& error) {
    // The kind is told by the message text; the std::string makes this a comparison of characters,
    // not of pointers.
    if (error.what() == std::string(archive::cab_text::kNotAValidCabArchive))
        return ArchiveFault::Damaged(error.Detail().empty() ? error.what() : error.Detail());
    return ArchiveFault::Other(error.Detail().empty() ? error.what()
                                                      : std::string(error.what()) + ": " + error.Detail());
}

std::string EntryWords(int index, const std::string& name) {
    return "file entry " + std::to_string(index) + " \"" + name + "\"";
}

}  // namespace

UnpackRun::UnpackRun(archive::TCabDecompressor& decompressor, UnpackRunHooks hooks)
    : decompressor_(decompressor), hooks_(std::move(hooks)) {}

UnpackOutcome UnpackRun::Execute(const std::string& archiveName, const std::string& destFolder,
                                 const std::string& password) {
    // Cleared before the NotFound return, so that a reused object does not answer with the reason
    // of its previous run.
    fault_ = {};
    if (!platform::FileExists(archiveName))
        return UnpackOutcome::NotFound;
    try {
        fault_ = Unpack(archiveName, destFolder, password);
    } catch (const archive::ECabError& error) {
        // Errors of a decrypted cabinet are caught inside Unpack, while the object that rewords
        // them still exists; this handler keeps Detail(), which the general one below cannot
        // reach.
        fault_ = ListingFault(error);
    } catch (const std::exception& error) {
        fault_ = ArchiveFault::Other(error.what());
    }
    if (fault_.Found())
        return UnpackOutcome::Failed;
    // A fault outranks a cancel, but a cancel outranks success: files that all passed the checks
    // still end as Aborted if the stop came before this line.
    return hooks_.cancelled() ? UnpackOutcome::Aborted : UnpackOutcome::Completed;
}

ArchiveFault UnpackRun::Unpack(const std::string& archiveName, const std::string& destFolder,
                               const std::string& password) {
    if (!catalog::HasEncryptedExtensionIgnoringCase(archiveName))
        return UnpackCabinet(archiveName, destFolder);
    // Tested before the plain twin is deleted, so a run without a password leaves the archive
    // folder untouched.
    if (password.empty())
        return ArchiveFault::NoPassword();
    RemovePlainTwin(archiveName);
    hooks_.showPercent(0);
    // Must outlive UnpackCabinet, which reads the cabinet it holds, and both InEncryptedNames
    // calls below.
    DecryptedArchive plain;
    const bool decrypted = plain.Decrypt(platform::ToHostPath(archiveName), password, hooks_.progress);
    hooks_.showPercent(100);
    // Asked before the result of Decrypt, since a decryption stopped by the user would otherwise
    // be reported as a fault.
    if (hooks_.cancelled())
        return {};
    if (!decrypted)
        return plain.Fault();
    try {
        return plain.InEncryptedNames(UnpackCabinet(plain.Cabinet(), destFolder));
    } catch (const archive::ECabError& error) {
        return plain.InEncryptedNames(ListingFault(error));
    }
}

ArchiveFault UnpackRun::UnpackCabinet(const std::string& cabinet, const std::string& destFolder) {
    if (hooks_.cancelled())
        return {};
    hooks_.showPercent(0);
    decompressor_.SetCabFileName(cabinet);
    decompressor_.SetTargetDir(destFolder);
    for (int index = 0; index < decompressor_.FileCount(); ++index)
        decompressor_.Files(index).SetSelected(true);

    {
        // The restore flushes the staged files before it swaps them in;
        // written out meanwhile, they cost it almost nothing then.
        const BackgroundFlush flush(archive::CabHostPath(destFolder));
        // RunToEnd returns after the decompressor has ended, so the state read below is final. The
        // closing brace destroys flush before the files are measured.
        archive::RunToEnd(decompressor_, [this] { decompressor_.Extract(); });
    }

    // A cancelled extraction is incomplete by request; looking at Failed() or the files first
    // could present it as damage.
    if (hooks_.cancelled())
        return {};
    if (decompressor_.Failed())
        return CabinetFault(decompressor_.LastErrorKind(), decompressor_.LastError(), decompressor_.LastErrorDetail());
    ArchiveFault fault = CheckUnpacked(destFolder);
    if (!fault.Found())
        hooks_.showPercent(100);
    return fault;
}

// Stops at the first entry that is missing or has the wrong size; the index is compared after the
// loop because that needs the full list of names.
ArchiveFault UnpackRun::CheckUnpacked(const std::string& destFolder) const {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::optional<std::string> indexText;
    for (int index = 0; index < decompressor_.FileCount(); ++index) {
        const archive::TFileData& entry = decompressor_.Files(index);
        names.push_back(entry.FileName);
        const fs::path file = archive::CabHostPath(destFolder + entry.FileName);
        std::error_code error;
        // The error_code form does not throw, so a missing file becomes a FileAccess fault that
        // names its entry.
        const std::uintmax_t size = fs::file_size(file, error);
        if (error)
            return ArchiveFault::FileAccess(EntryWords(index, entry.FileName) +
                                            " is not in the staging folder: " + error.message());
        // An entry of 4096 bytes found as 4000 on disk gives "unpacked to 4000 bytes, its entry
        // says 4096".
        if (size != entry.Size)
            return ArchiveFault::Damaged(EntryWords(index, entry.FileName) + ": unpacked to " + std::to_string(size) +
                                         " bytes, its entry says " + std::to_string(entry.Size));
        if (entry.FileName == catalog::kIndexFileName) {
            std::ifstream in(file, std::ios::binary);
            if (!in)
                return ArchiveFault::FileAccess("index.txt in the staging folder cannot be read");
            // Set only when the cabinet has an index entry: no value means no index, while an
            // empty string means an index file without content.
            indexText.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    const std::string disagreement = IndexDisagreement(names, indexText);
    if (!disagreement.empty())
        return ArchiveFault::Damaged(disagreement);
    return {};
}

}  // namespace restore
