#include "settings/missing_password.h"

namespace settings {

std::optional<std::string> MissingPasswordMessage(const TOptions& options) {
    if (!options.PasswordUnavailable || !options.Password.empty())
        return std::nullopt;
    const std::string asked = options.EncryptBackups && options.PasswordProtect ? "encrypted backups and a password "
                                                                                  "at start"
                              : options.EncryptBackups                          ? "encrypted backups"
                                                                                : "a password at start";
    return "The options ask for " + asked +
           ", but no program password is stored for this account: it was set under another account, or this "
           "account's password store was emptied. Backups are refused rather than written unencrypted. Set the "
           "password again in the options (Настройки), or reset it there to work without one.";
}

}  // namespace settings
