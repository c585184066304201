#include "backup/staging_engine_staged_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "backup/staging_engine_host_links.h"
#include "backup/staging_error.h"
#include "platform/file_descriptor.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace backup {

namespace {

bool WriteAll(int descriptor, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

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

bool StagedCopier::StageLinkUnlessVanished(const std::string& source, const std::filesystem::path& hostSource,
                                           const std::string& stagedName) const {
    std::error_code cause;
    const std::optional<std::string> target = ReadLinkTarget(hostSource, cause);
    if (!target) {
        if (cause == std::errc::no_such_file_or_directory)
            return false;
        Fail(source, stagedName, cause);
    }
    if (hostFolder_.empty())
        Fail(source, stagedName, std::make_error_code(std::errc::no_such_file_or_directory));
    const std::filesystem::path staged = hostFolder_ / stagedName;
    platform::FileDescriptor output(::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (output.Get() < 0 || !WriteAll(output.Get(), *target) || !output.Close()) {
        cause = std::error_code(errno, std::generic_category());
        ::unlink(staged.c_str());
        Fail(source, stagedName, cause);
    }
    return true;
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
