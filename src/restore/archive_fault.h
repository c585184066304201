#pragma once

#include <string>

#include "archive/cab_run_outcome.h"
#include "platform/crypto/crypt_failure.h"

namespace restore {

// What kind of fault stopped an unpack or a check of an archive, so a caller
// can tell the user what to do about it.
enum class ArchiveFaultKind {
    None,
    NoPassword,     // an encrypted archive, and no password to open it with
    WrongPassword,  // the password does not open it
    Damaged,        // the archive is not what was written: a changed byte, a lost entry, a cut file
    FileAccess,     // a file could not be read or written (a full disk, a folder without rights)
    Other,
};

// The fault with its reason in the words a user reads after "Unpacking
// failed: " in the window and after the archive's name on the command line:
// "wrong password", "the archive is damaged (file entry 14 "0_0.dbx": folder
// 0, block 91: checksum mismatch)".
struct ArchiveFault {
    ArchiveFaultKind kind = ArchiveFaultKind::None;
    std::string reason;

    bool Found() const { return kind != ArchiveFaultKind::None; }

    static ArchiveFault NoPassword();
    static ArchiveFault WrongPassword();
    // what: which check failed, where ("chunk 3 does not authenticate").
    static ArchiveFault Damaged(const std::string& what);
    static ArchiveFault FileAccess(const std::string& what);
    static ArchiveFault Other(const std::string& what);
};

// The fault behind a failed decryption, from the encryption's kind and detail.
ArchiveFault DecryptionFault(platform::CryptFailure kind, const std::string& detail);

// The fault behind a failed cabinet run, from its kind, message and detail.
ArchiveFault CabinetFault(archive::TCabFailureKind kind, const std::string& message, const std::string& detail);

}  // namespace restore
