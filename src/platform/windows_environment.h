#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The environment Wine gives its programs, built from the current prefix at
// each call: SystemRoot and windir (C:\windows) and USERNAME first; then the
// values of HKLM System\CurrentControlSet\Control\Session Manager\Environment;
// USERPROFILE (the ProfileImagePath in HKLM's profile list whose last folder
// is USERNAME, else C:\users\<USERNAME>); then
// HKCU Environment, whose values override (a user PATH is appended to the
// system one), then HKCU Volatile Environment. Within each key plain strings
// are set before REG_EXPAND_SZ values, which are expanded with what is set so
// far. Names are matched without regard to case. A hive that cannot be read
// counts as one without those keys, as missing keys are no error here.

// %NAME% references replaced by their values; a reference to an undefined name
// stays as written, "%" included, and scanning goes on after it. The result has
// its full length; the caller applies any buffer limit.
std::string ExpandEnvironmentStrings(std::string_view text);
std::optional<std::string> GetEnvironmentVariable(std::string_view name);

// The host login name (the effective user's account, else $USER).
std::string GetUserName();

struct WindowsVersion {
    uint32_t PlatformId = 2;  // 2 NT family, 1 the 9x family
    uint32_t Major = 0;
    uint32_t Minor = 0;
    uint32_t Build = 0;
};
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

// Always the NT family. Major/Minor from HKLM Software\Microsoft\Windows
// NT\CurrentVersion: the CurrentMajorVersionNumber/CurrentMinorVersionNumber
// dwords, else the CurrentVersion text ("6.1"); Build from CurrentBuildNumber.
// Without those values, Wine's default, Windows 7 (6.1.7601).
WindowsVersion GetVersion();

// The account name of the SID S-1-<authority>-<subAuthorities...>: the last
// folder name of its ProfileImagePath in HKLM Software\Microsoft\Windows
// NT\CurrentVersion\ProfileList\<SID>; nullopt when there is none.
std::optional<std::string> LookupAccountSid(uint8_t authority, const std::vector<uint32_t>& subAuthorities);

}  // namespace platform
