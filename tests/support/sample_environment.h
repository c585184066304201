#pragma once

// The sample environment of this build (tools/qvx-sample-env) for tests that
// want a whole mail client's data.

#include <filesystem>
#include <string>

#include "support/wine_prefix_fixture.h"

namespace testsupport {

// qvx-sample-env in QVX_BUILD_DIR (set by ctest), else in the current folder.
std::string SampleEnvironmentTool();

// Makes the sample prefix in folder, which must be absent or empty.
CommandOutput MakeSampleEnvironment(const std::filesystem::path& folder);

}  // namespace testsupport
