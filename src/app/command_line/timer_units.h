#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

inline constexpr char kServiceUnitName[] = "quorvex-backup.service";
inline constexpr char kTimerUnitName[] = "quorvex-backup.timer";

// A unit as shipped, with "@EXECUTABLE@" replaced by the program's path and
// "@WINEPREFIX@" by the WINEPREFIX setting of prefix, each quoted for
// systemd; nothing when a path holds a line break or other control
// character, which no unit file line can carry.
std::optional<std::string> FillUnit(const std::string& unit, const std::filesystem::path& executable,
                                    const std::filesystem::path& prefix);

// The user's systemd unit folder: $XDG_CONFIG_HOME/systemd/user, or
// ~/.config/systemd/user without it.
std::filesystem::path UserUnitFolder();

// backup --install-timer: writes the service and the timer, filled for this
// program and the current prefix, into the user's unit folder and says how
// to enable them. Answers an ExitCode.
int RunInstallTimerCommand();

}  // namespace app
