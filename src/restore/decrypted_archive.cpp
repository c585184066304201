#include "restore/decrypted_archive.h"

#include "archive/cab_host_path.h"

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
    cabinet_ = cabinet;
    return true;
}

}  // namespace restore
