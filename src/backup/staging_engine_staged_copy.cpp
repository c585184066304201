#include "backup/staging_engine_staged_copy.h"

#include "platform/file_system.h"
#include "platform/windows_paths.h"

namespace backup {

StagedCopier::StagedCopier(const std::string& stagingFolder) : hostFolder_(platform::ToHostPath(stagingFolder)) {}

bool StagedCopier::Copy(const std::filesystem::path& hostSource, const std::string& stagedName) const {
    if (hostFolder_.empty()) return false;
    return platform::CopyHostFile(hostSource, hostFolder_ / stagedName, false, platform::CopiedAttributes::ArchiveOnly);
}

}  // namespace backup
