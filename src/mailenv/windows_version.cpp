/*
 * Reduces the system's platform and version numbers to one code from 0 to 6. GetWinVersion asks
 * the system and reads the registry's version text only on the 9x family, WinVersionCode decides
 * from its arguments alone, and WinVersion keeps the first answer for the rest of the run.
 */
#include "mailenv/windows_version.h"

#include "platform/registry/registry.h"
#include "platform/text_case.h"

namespace mailenv {

namespace {

std::string NineXVersionText() {
    TRegistry registry(platform::registry::KEY_READ);
    registry.RootKey = platform::registry::HKEY_LOCAL_MACHINE;
    if (!registry.OpenKey("Software\\Microsoft\\Windows\\CurrentVersion", false))
        return {};
    return registry.ReadString("Version");
}

}  // namespace

int WinVersionCode(const platform::WindowsVersion& version, const std::string& nineXVersionText) {
    if (version.PlatformId == platform::VER_PLATFORM_WIN32_NT) {
        if (version.Major == 4)
            return 3;
        if (version.Major == 5 && version.Minor == 0)
            return 4;
        if (version.Major == 5 && version.Minor == 2)
            return 6;
        return 5;
    }
    if (version.PlatformId == platform::VER_PLATFORM_WIN32_WINDOWS) {
        // Compared in upper case, so the spelling in the registry does not matter; a text with
        // neither mark falls through to 0.
        const std::string upper = platform::AsciiUpperCase(nineXVersionText);
        if (upper.find("MILLENNIUM") != std::string::npos)
            return 2;
        if (upper.find("98") != std::string::npos)
            return 1;
    }
    return 0;
}

int GetWinVersion() {
    const auto version = platform::GetVersion();
    const bool nineX = version.PlatformId == platform::VER_PLATFORM_WIN32_WINDOWS;
    return WinVersionCode(version, nineX ? NineXVersionText() : std::string());
}

int WinVersion() {
    static const int code = GetWinVersion();
    return code;
}

bool IsWin9xCode(int winVersion) {
    // Relies on the order of the codes: those of NT start at 3. An unknown platform has code 0 and
    // so counts as 9x.
    return winVersion <= 2;
}

bool IsWin9x() {
    return IsWin9xCode(WinVersion());
}

}  // namespace mailenv
