#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// One secret kept sealed in a file: libsodium secretbox under a key derived
// from this machine's id and a random installation salt kept in a file of its
// own. Every account of this machine that can read the installation can open
// it; the sealed file copied elsewhere, or alone, reveals nothing.
class SecretStore {
public:
    SecretStore(std::filesystem::path sealedFile, std::filesystem::path saltFile);

    // The secret, or nothing when none is stored or it cannot be opened here
    // (other machine, changed salt, damaged file).
    std::optional<std::string> Load() const;
    // Seals the secret, making the salt on first use. False when it could not.
    bool Save(const std::string& secret) const;
    // Forgets the secret; true when none is stored afterwards.
    bool Remove() const;

private:
    std::filesystem::path sealedFile_;
    std::filesystem::path saltFile_;
};

// The machine's identity: /etc/machine-id, else /var/lib/dbus/machine-id;
// empty when neither can be read.
std::string MachineId();

}  // namespace platform
