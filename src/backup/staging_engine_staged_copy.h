#pragma once

#include <filesystem>
#include <string>

namespace backup {

// Copies the files of a folder walk into the staging folder, each as a fresh
// file with archive-only attributes and the source's modification time.
//
// The staging folder is resolved on the host once: a new name given to the
// Windows file calls is looked up without regard to case by reading the whole
// folder, and the flat staging folder grows to thousands of files, which
// made staging a large tree quadratic.
class StagedCopier {
public:
    explicit StagedCopier(const std::string& stagingFolder);

    // False when the copy failed (also for a source that is not a regular
    // file); no partial staged file is then left. A leftover of an earlier
    // run is replaced.
    bool Copy(const std::filesystem::path& hostSource, const std::string& stagedName) const;

private:
    std::filesystem::path hostFolder_;
};

}  // namespace backup
