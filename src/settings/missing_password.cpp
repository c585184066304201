/*
 * Builds the translated refusal for the state in which the switches ask for a password that could
 * not be had, naming which of the two switches ask for it, and gives nothing when a password is
 * present or none is missing.
 */
#include "settings/missing_password.h"

#include <QCoreApplication>

namespace settings {

std::optional<std::string> MissingPasswordMessage(const TOptions& options) {
    // The flag alone is not enough: a password entered since the options were loaded ends the
    // refusal even while PasswordUnavailable is still set.
    if (!options.PasswordUnavailable || !options.Password.empty())
        return std::nullopt;
    const QString asked =
        options.EncryptBackups && options.PasswordProtect
            ? QCoreApplication::translate("MissingPassword", "encrypted backups and a password at start")
        : options.EncryptBackups ? QCoreApplication::translate("MissingPassword", "encrypted backups")
                                 : QCoreApplication::translate("MissingPassword", "a password at start");
    return QCoreApplication::translate(
               "MissingPassword",
               "The options ask for %1, but no program password is stored for this account: it was set under another "
               "account, or this account's password store was emptied. Backups are refused rather than written "
               "unencrypted. Set the password again in the Options, or reset it there to work without one.")
        .arg(asked)
        .toStdString();
}

}  // namespace settings
