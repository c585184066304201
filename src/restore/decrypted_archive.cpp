/*
 * Decrypts an encrypted archive and the further parts of its set into one private temporary
 * folder, and turns plain names in fault texts back into the encrypted ones. Decrypt drops the
 * previous cabinet, fault and folder first, handles the given file, then its parts, and publishes
 * the cabinet path and both names only after the last part succeeded. When it returns false, the
 * folder is gone and a partial set with it. InEncryptedNames relies on the names that a successful
 * Decrypt stored.
 */
#include "restore/decrypted_archive.h"

#include "archive/cab_host_path.h"
#include "catalog/archive_names.h"

#include <vector>

namespace restore {

bool DecryptedArchive::Decrypt(const std::filesystem::path& archivePath, const std::string& password,
                               const archive::ProgressCallback& progress) {
    cabinet_.clear();
    fault_ = {};
    folder_.reset();
    if (password.empty()) {
        fault_ = ArchiveFault::NoPassword();
        return false;
    }
    std::string cabinet;
    try {
        folder_.emplace();
        // Made here, so that the folder takes the decrypted file along when it goes.
        cabinet = folder_->MakeFile();
    } catch (const std::exception& error) {
        folder_.reset();
        fault_ = ArchiveFault::FileAccess(std::string("no private temporary file: ") + error.what());
        return false;
    }
    if (!archive::DecryptHostFile(archivePath, archive::CabHostPath(cabinet), password, progress)) {
        fault_ = DecryptionFault(archive::LastCryptFailure(), archive::LastCryptError());
        folder_.reset();
        return false;
    }
    // The parts of a cabinet set go beside it under the plain names its
    // cabinets give each other; a part missing is named when the set is read.
    const std::string encryptedName = archivePath.filename().string();
    const std::string plainName = catalog::SetFileExtension(encryptedName, catalog::kPlainArchiveExtension);
    // The separator is the one character that follows the folder's path in its own file prefix, so
    // part paths are joined just as the folder joins its files.
    const std::string separator = folder_->FilePrefix().substr(folder_->Path().size(), 1);
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(archivePath.parent_path(), error))
        names.push_back(entry.path().filename().string());
    const std::vector<std::string> parts = catalog::ArchivePartsAmong(encryptedName, names);
    for (std::size_t index = 0; index < parts.size(); ++index) {
        // The cabinet made above is part 1, so index 0 becomes part 2 and index 1 part 3.
        const std::string plainPart =
            folder_->Path() + separator + catalog::ArchivePartName(plainName, static_cast<int>(index) + 2);
        if (!archive::DecryptHostFile(archivePath.parent_path() / parts[index], archive::CabHostPath(plainPart),
                                      password, progress)) {
            fault_ = DecryptionFault(archive::LastCryptFailure(), archive::LastCryptError());
            // A stop asked for by progress leaves no fault, and so no reason to extend with the
            // part's name.
            if (fault_.Found())
                fault_.reason += " (part \"" + parts[index] + "\" of the set)";
            folder_.reset();
            return false;
        }
    }
    cabinet_ = cabinet;
    plainName_ = plainName;
    encryptedName_ = encryptedName;
    return true;
}

ArchiveFault DecryptedArchive::InEncryptedNames(ArchiveFault fault) const {
    const std::string plainPart = plainName_ + ".";
    if (plainName_.empty())
        return fault;
    // Only a plain name followed by a dot is replaced, and the dot stays. The search resumes
    // behind the inserted name, so an encrypted name that contains the plain one is not replaced
    // again.
    for (std::size_t at = fault.reason.find(plainPart); at != std::string::npos;
         at = fault.reason.find(plainPart, at + encryptedName_.size()))
        fault.reason.replace(at, plainName_.size(), encryptedName_);
    return fault;
}

}  // namespace restore
