#pragma once

// Small Wine prefixes written by hand for the mail environment tests: hive
// texts in Wine's format, drive C: mapped to drive_c, made the current prefix.

#include "platform/wine_prefix.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <filesystem>
#include <string>

namespace mailenvtest {

using testsupport::ReadFile;
using testsupport::WriteFile;

class HandMadePrefix {
public:
    // Sections ("[Key\\Path] 0" lines and their values) of user.reg and system.reg.
    explicit HandMadePrefix(const std::string& userSections, const std::string& machineSections = "")
    {
        const auto& root = folder_.Path();
        std::filesystem::create_directories(root / "drive_c");
        std::filesystem::create_directories(root / "dosdevices");
        std::filesystem::create_directory_symlink("../drive_c", root / "dosdevices" / "c:");
        WriteFile(root / "user.reg",
                  "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
                  "#arch=win64\n\n" + userSections);
        WriteFile(root / "system.reg",
                  "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win64\n\n" +
                      machineSections);
        platform::SetCurrentPrefix(root);
    }

    const std::filesystem::path& Root() const { return folder_.Path(); }
    std::filesystem::path DriveC() const { return folder_.Path() / "drive_c"; }

private:
    testsupport::TemporaryFolder folder_;
};

}  // namespace mailenvtest
