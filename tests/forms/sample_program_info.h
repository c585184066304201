#pragma once

// The product texts the window tests show, as a program information file
// would give them; each test changes what it looks at.

#include "app/program_info.h"

namespace testsupport {

inline app::ProgramInfoValues SampleProgramInfo() {
    app::ProgramInfoValues info;
    info.PROGNAME = "Quorvex Backup";
    info.LONGNAME = "Quorvex Backup for Outlook Express";
    info.VERSION = "1.0.0";
    info.VERSIONDATE = "15.12.2026";
    info.EMAIL = "support@quorvex.example";
    info.PROGPAGE = "https://quorvex.example/backup";
    info.HOMEPAGE = "https://quorvex.example/";
    return info;
}

}  // namespace testsupport
