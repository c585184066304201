#pragma once

#include <string>

namespace app {

// The staging folder belongs to a restore from its preparation on, and is
// emptied and removed however the restore ends, an error included. Made
// only while the run lock of the prefix is held.
class StagingFolderOfRestore {
public:
    StagingFolderOfRestore();
    ~StagingFolderOfRestore();
    StagingFolderOfRestore(const StagingFolderOfRestore&) = delete;
    StagingFolderOfRestore& operator=(const StagingFolderOfRestore&) = delete;

    // The Windows path, ending with a backslash.
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace app
