#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// A secret is known to be stored but cannot be opened; what() says why. It
// must never be taken for "no secret".
class ESecretStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One secret of the account running the program, kept in the desktop's secret
// service where one runs, otherwise in a file of mode 0600 in a folder of mode
// 0700. Either way a small record file in that folder, readable by this
// account alone, tells where the secret is, so a secret kept in the service
// is still known to exist when the service does not run.
class SecretStore {
public:
    // name: what the secret belongs to, unique among this account's secrets
    // (the secret service shows it); folder: the private folder for the record.
    SecretStore(std::string name, std::filesystem::path folder);

    // The record file: deleting it forgets the secret, which resets it.
    const std::filesystem::path& RecordFile() const { return recordFile_; }

    // The secret, or nothing when none is stored. Throws ESecretStoreError
    // when one is stored but cannot be opened: a record that is damaged, open
    // to others or not this account's, or a secret service that does not run,
    // lacks the entry or refuses it.
    std::optional<std::string> Load() const;
    // Keeps the secret; false when it could not, with the earlier one kept.
    bool Save(const std::string& secret) const;
    // Forgets the secret; true when none is stored afterwards.
    bool Remove() const;

private:
    std::string name_;
    std::filesystem::path folder_;
    std::filesystem::path recordFile_;
};

// The program's own folder in the user's configuration folder:
// $XDG_CONFIG_HOME/quorvex-backup, or ~/.config/quorvex-backup when
// XDG_CONFIG_HOME is not set to an absolute path.
std::filesystem::path UserConfigFolder();

}  // namespace platform
