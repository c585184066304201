#pragma once

#include <filesystem>

namespace platform {

// The Windows this program serves: a Wine prefix folder holding user.reg,
// system.reg, dosdevices/ and drive_c/.
class WinePrefix {
public:
    explicit WinePrefix(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path UserHive() const { return root_ / "user.reg"; }
    std::filesystem::path SystemHive() const { return root_ / "system.reg"; }
    std::filesystem::path DosDevices() const { return root_ / "dosdevices"; }
    bool Exists() const;

private:
    std::filesystem::path root_;
};

// WINEPREFIX when set and not empty, else ~/.wine, as Wine itself chooses.
std::filesystem::path DefaultPrefixFolder();

// The prefix every platform call works on. Starts as DefaultPrefixFolder();
// tests and tools point it elsewhere before they touch anything.
const WinePrefix& CurrentPrefix();
void SetCurrentPrefix(const std::filesystem::path& root);

}  // namespace platform
