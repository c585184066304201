#include "restore/archive_fault.h"

#include <QCoreApplication>

namespace restore {

namespace {

std::string Translated(const char* text) {
    return QCoreApplication::translate("ArchiveFault", text).toStdString();
}

}  // namespace

ArchiveFault ArchiveFault::NoPassword() {
    return {ArchiveFaultKind::NoPassword, Translated(QT_TRANSLATE_NOOP("ArchiveFault", "no password was given"))};
}

ArchiveFault ArchiveFault::WrongPassword() {
    return {ArchiveFaultKind::WrongPassword, Translated(QT_TRANSLATE_NOOP("ArchiveFault", "wrong password"))};
}

ArchiveFault ArchiveFault::Damaged(const std::string& what) {
    return {ArchiveFaultKind::Damaged, QCoreApplication::translate("ArchiveFault", "the archive is damaged (%1)")
                                           .arg(QString::fromStdString(what))
                                           .toStdString()};
}

ArchiveFault ArchiveFault::FileAccess(const std::string& what) {
    return {ArchiveFaultKind::FileAccess, what};
}

ArchiveFault ArchiveFault::Other(const std::string& what) {
    return {ArchiveFaultKind::Other, what};
}

ArchiveFault DecryptionFault(platform::CryptFailure kind, const std::string& detail) {
    switch (kind) {
    case platform::CryptFailure::None: return {};
    case platform::CryptFailure::Stopped:
        return ArchiveFault::Other(Translated(QT_TRANSLATE_NOOP("ArchiveFault", "the decryption was stopped")));
    case platform::CryptFailure::WrongPassword: return ArchiveFault::WrongPassword();
    case platform::CryptFailure::Damaged: return ArchiveFault::Damaged(detail);
    case platform::CryptFailure::Other: break;
    }
    return ArchiveFault::FileAccess(Translated(QT_TRANSLATE_NOOP("ArchiveFault", "the archive cannot be decrypted:")) +
                                    " " + detail);
}

ArchiveFault CabinetFault(archive::TCabFailureKind kind, const std::string& message, const std::string& detail) {
    switch (kind) {
    case archive::TCabFailureKind::None: return {};
    case archive::TCabFailureKind::DamagedArchive: return ArchiveFault::Damaged(detail.empty() ? message : detail);
    case archive::TCabFailureKind::FileAccess: return ArchiveFault::FileAccess(message);
    case archive::TCabFailureKind::Other: break;
    }
    return ArchiveFault::Other(message);
}

}  // namespace restore
