#pragma once

#include <string>

#include "platform/windows_environment.h"

// Which Windows runs, as one code: 0 95 (and any unknown 9x or other
// platform), 1 98, 2 ME, 3 NT 4, 4 2000, 5 XP and any NT version not listed,
// 6 Server 2003.
namespace mailenv {

// The code for a version record; nineXVersionText is the "Version" text of the
// 9x family's version key and matters only on that family.
int WinVersionCode(const platform::WindowsVersion& version, const std::string& nineXVersionText);

// Asks the system now.
int GetWinVersion();

// Worked out once, on first use.
int WinVersion();
bool IsWin9x();
bool IsWin9xCode(int winVersion);

}  // namespace mailenv
