#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "archive/backup_crypt.h"
#include "archive/cab_temp_dir.h"
#include "restore/archive_fault.h"

namespace restore {

// An encrypted archive decrypted into a plain cabinet in a private temporary
// folder, which goes with the cabinet in it when this object goes. Shared by
// the unpack run and the archive check, so both decrypt alike and say alike
// why they could not.
class DecryptedArchive {
public:
    // Decrypts the archive at a host path under password, telling progress
    // "Decrypting backup file". False with the fault in Fault() when there is
    // no private temporary folder, or the password is wrong or empty, or the
    // archive is damaged; false with no fault when progress asked to stop.
    bool Decrypt(const std::filesystem::path& archivePath, const std::string& password,
                 const archive::ProgressCallback& progress);

    // The plain cabinet, as the cabinet components take paths; empty until
    // a decryption succeeded.
    const std::string& Cabinet() const { return cabinet_; }
    const ArchiveFault& Fault() const { return fault_; }
    // A fault of the plain cabinet set with its parts named as the user
    // keeps them, by their encrypted names.
    ArchiveFault InEncryptedNames(ArchiveFault fault) const;

private:
    std::optional<archive::TCabTempFolder> folder_;
    std::string cabinet_;
    std::string plainName_;      // the set's first part as its cabinets name it
    std::string encryptedName_;  // and as the user keeps it
    ArchiveFault fault_;
};

}  // namespace restore
