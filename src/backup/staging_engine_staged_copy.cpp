#include "backup/staging_engine_staged_copy.h"

#include <sys/stat.h>

#include <cerrno>

#include "backup/staging_error.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace backup {

namespace {

bool Vanished(const std::filesystem::path& hostPath) {
    struct stat info;
    return ::stat(hostPath.c_str(), &info) != 0 && errno == ENOENT;
}

}  // namespace

StagedCopier::StagedCopier(const std::string& stagingFolder, platform::CopiedAttributes attributes)
    : folder_(stagingFolder), hostFolder_(platform::ToHostPath(stagingFolder)), attributes_(attributes) {}

void StagedCopier::Copy(const std::string& source, const std::filesystem::path& hostSource,
                        const std::string& stagedName) const {
    if (const std::error_code cause = TryCopy(hostSource, stagedName))
        Fail(source, stagedName, cause);
}

bool StagedCopier::CopyUnlessVanished(const std::string& source, const std::filesystem::path& hostSource,
                                      const std::string& stagedName) const {
    const std::error_code cause = TryCopy(hostSource, stagedName);
    if (!cause)
        return true;
    if (cause == std::errc::no_such_file_or_directory && Vanished(hostSource))
        return false;
    Fail(source, stagedName, cause);
}

std::error_code StagedCopier::TryCopy(const std::filesystem::path& hostSource, const std::string& stagedName) const {
    // A staging folder on no drive (%TEMP% left unexpanded) has no host path.
    if (hostFolder_.empty())
        return std::make_error_code(std::errc::no_such_file_or_directory);
    std::error_code cause;
    platform::CopyHostFile(hostSource, hostFolder_ / stagedName, false, attributes_, &cause);
    return cause;
}

void StagedCopier::Fail(const std::string& source, const std::string& stagedName, std::error_code cause) const {
    throw EStagingError("Cannot copy " + source + " to " + platform::JoinPath(folder_, stagedName) + ": " +
                        cause.message());
}

std::vector<platform::FileEntry> FindFilesToStage(const std::string& folder, bool includeFolders) {
    std::error_code cause;
    std::vector<platform::FileEntry> entries = platform::FindFiles(folder, includeFolders, &cause);
    if (cause)
        throw EStagingError("Cannot read the folder " + folder + ": " + cause.message());
    return entries;
}

}  // namespace backup
