/*
 * Builds the faults that stop an unpack or a check, each a kind paired with the words for the
 * user. The two functions at the end turn the failure kinds of the decryption and cabinet layers
 * into these faults.
 */
#include "restore/archive_fault.h"

#include <QCoreApplication>

namespace restore {

ArchiveFault ArchiveFault::NoPassword() {
    return {ArchiveFaultKind::NoPassword,
            QCoreApplication::translate("ArchiveFault", "no password was given").toStdString()};
}

ArchiveFault ArchiveFault::WrongPassword() {
    return {ArchiveFaultKind::WrongPassword,
            QCoreApplication::translate("ArchiveFault", "wrong password").toStdString()};
}

ArchiveFault ArchiveFault::Damaged(const std::string& what) {
    return {ArchiveFaultKind::Damaged, QCoreApplication::translate("ArchiveFault", "the archive is damaged (%1)")
                                           .arg(QString::fromStdString(what))
                                           .toStdString()};
}

// Unlike Damaged, this and Other use the text as it stands, so the caller supplies finished words.
ArchiveFault ArchiveFault::FileAccess(const std::string& what) {
    return {ArchiveFaultKind::FileAccess, what};
}

ArchiveFault ArchiveFault::Other(const std::string& what) {
    return {ArchiveFaultKind::Other, what};
}

// The detail reaches the user only for Damaged and for the general case after the switch; the
// other kinds have fixed words. None gives a default fault, for which Found() is false.
ArchiveFault DecryptionFault(platform::CryptFailure kind, const std::string& detail) {
    switch (kind) {
    case platform::CryptFailure::None: return {};
    case platform::CryptFailure::Stopped:
        return ArchiveFault::Other(
            QCoreApplication::translate("ArchiveFault", "the decryption was stopped").toStdString());
    case platform::CryptFailure::WrongPassword: return ArchiveFault::WrongPassword();
    case platform::CryptFailure::Damaged: return ArchiveFault::Damaged(detail);
    // Leaves the switch for the general message below, which reports the failure as FileAccess,
    // not as Other.
    case platform::CryptFailure::Other: break;
    }
    return ArchiveFault::FileAccess(
        QCoreApplication::translate("ArchiveFault", "the archive cannot be decrypted:").toStdString() + " " + detail);
}

ArchiveFault CabinetFault(archive::TCabFailureKind kind, const std::string& message, const std::string& detail) {
    switch (kind) {
    case archive::TCabFailureKind::None: return {};
    // The detail is preferred because it goes inside the brackets of "the archive is damaged
    // (...)"; the message stands in when there is none.
    case archive::TCabFailureKind::DamagedArchive: return ArchiveFault::Damaged(detail.empty() ? message : detail);
    case archive::TCabFailureKind::FileAccess: return ArchiveFault::FileAccess(message);
    case archive::TCabFailureKind::Other: break;
    }
    return ArchiveFault::Other(message);
}

}  // namespace restore
