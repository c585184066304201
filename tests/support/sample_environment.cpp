/*
 * Finds the sample environment tool and runs it on a folder, handing back its exit code and output
 * unchecked.
 */
#include "support/sample_environment.h"

#include <cstdlib>

namespace testsupport {

std::string SampleEnvironmentTool() {
    // Unset gives "./qvx-sample-env", whose slash keeps the spawn from searching PATH.
    const char* buildDir = std::getenv("QVX_BUILD_DIR");
    return (std::filesystem::path(buildDir ? buildDir : ".") / "qvx-sample-env").string();
}

CommandOutput MakeSampleEnvironment(const std::filesystem::path& folder) {
    return RunCommand({SampleEnvironmentTool(), folder.string()});
}

}  // namespace testsupport
