/*
 * Brings single items into the staging folder under a flat name, or records them in a list for the
 * archive to read from their place. StageOrReport chooses between the two for files, and
 * StageLinkOrReport writes a link's target as the content of a staged file. Copies go through
 * TryCopy, which returns an error code, and the public methods decide what it means: an item that
 * is gone or unreadable can be told to the problem callback, while trouble with the staging folder
 * goes to Fail, which throws. The copier's own members are set once, in the constructor.
 */
#include "backup/staging_engine_staged_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <cerrno>
#include <optional>

#include "backup/staging_engine_host_links.h"
#include "backup/staging_error.h"
#include "platform/file_attributes.h"
#include "platform/file_descriptor.h"
#include "platform/path_helpers.h"
#include "platform/windows_paths.h"

namespace backup {

namespace {

// write may take only part of the data: if 4 of 10 bytes go out, the loop goes on with the other
// 6. Empty data succeeds without a write.
bool WriteAll(int descriptor, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        // Zero counts as failure too, since repeating a write that takes nothing might never end.
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// stat follows links, so a link whose target is gone counts as vanished; other errors, such as a
// denied permission, do not.
bool Vanished(const std::filesystem::path& hostPath) {
    struct stat info;
    return ::stat(hostPath.c_str(), &info) != 0 && errno == ENOENT;
}

// Why the source itself cannot be read, when it cannot: a failed copy is
// the item's problem then, not the staging folder's.
std::optional<std::error_code> SourceFault(const std::filesystem::path& hostSource, const std::error_code& cause) {
    platform::FileDescriptor source(::open(hostSource.c_str(), O_RDONLY | O_CLOEXEC));
    // Opening the source again shows whose fault it was: with a full disk the source still opens,
    // so the answer is nullopt and the caller throws.
    if (source.Get() < 0)
        return std::error_code(errno, std::generic_category());
    // A read can fail on a file that opens without trouble, so an I/O error is put down to the
    // source.
    if (cause == std::errc::io_error)
        return cause;
    return std::nullopt;
}

}  // namespace

std::string UnreadableReason(const std::error_code& cause) {
    return QCoreApplication::translate("StagingProblems", "cannot be read: %1")
        .arg(QString::fromStdString(cause.message()))
        .toStdString();
}

std::string GoneReason() {
    return QCoreApplication::translate("StagingProblems", "was gone before it could be saved").toStdString();
}

std::string UnlistableFolderReason(const std::error_code& cause) {
    return QCoreApplication::translate("StagingProblems", "cannot be listed, so nothing in it was saved: %1")
        .arg(QString::fromStdString(cause.message()))
        .toStdString();
}

// The host path is found once for all copies. The Windows path is kept beside it for the error
// messages.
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
    // A missing staging folder gives the same error code, so the source itself must be looked at
    // before the item is called gone.
    if (cause == std::errc::no_such_file_or_directory && Vanished(hostSource))
        return false;
    Fail(source, stagedName, cause);
}

bool StagedCopier::CopyOrReport(const std::string& source, const std::filesystem::path& hostSource,
                                const std::string& stagedName, const ProblemCallback& problems) const {
    // Without a callback nobody would hear of a lost item, so a failure throws, a vanished source
    // included.
    if (!problems) {
        Copy(source, hostSource, stagedName);
        return true;
    }
    const std::error_code cause = TryCopy(hostSource, stagedName);
    if (!cause)
        return true;
    // Tested before SourceFault, which would report a missing file as unreadable.
    if (Vanished(hostSource)) {
        problems({source, GoneReason()});
        return false;
    }
    if (const auto fault = SourceFault(hostSource, cause)) {
        problems({source, UnreadableReason(*fault)});
        return false;
    }
    Fail(source, stagedName, cause);
}

bool StagedCopier::RecordOrReport(std::string source, std::string hostSource, const std::string& stagedName,
                                  const ProblemCallback& problems, FilesFromPlace& fromPlace,
                                  std::optional<std::uint32_t> attributes) const {
    // The file is opened to learn now whether it can be read, though no data is taken. O_NONBLOCK
    // keeps the open from waiting for a writer if the path is a pipe.
    const platform::FileDescriptor probe(::open(hostSource.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (probe.Get() < 0 || ::fstat(probe.Get(), &info) != 0) {
        const std::error_code cause(errno, std::generic_category());
        if (!problems)
            Fail(source, stagedName, cause);
        problems({source, cause == std::errc::no_such_file_or_directory ? GoneReason() : UnreadableReason(cause)});
        return false;
    }
    // Must come before the push_back, which moves hostSource away. Attributes given by the caller
    // win over those of the file.
    if (!attributes)
        attributes = platform::GetHostFileAttributes(hostSource).value_or(platform::FILE_ATTRIBUTE_ARCHIVE);
    fromPlace.push_back({std::move(source), std::move(hostSource), stagedName,
                         static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtime),
                         *attributes});
    return true;
}

// The attributes reach only the recorded entry; a copy follows the copier's own attribute setting.
bool StagedCopier::StageOrReport(std::string source, std::string hostSource, const std::string& stagedName,
                                 const ProblemCallback& problems, FilesFromPlace* fromPlace,
                                 std::optional<std::uint32_t> attributes) const {
    return fromPlace ? RecordOrReport(std::move(source), std::move(hostSource), stagedName, problems, *fromPlace,
                                      attributes)
                     : CopyOrReport(source, hostSource, stagedName, problems);
}

bool StagedCopier::StageLinkOrReport(const std::string& source, const std::filesystem::path& hostSource,
                                     const std::string& stagedName, const ProblemCallback& problems) const {
    std::error_code cause;
    const std::optional<std::string> target = ReadLinkTarget(hostSource, cause);
    if (!target) {
        // Without a callback a link that is gone returns false silently, while any other failure
        // throws.
        const bool gone = cause == std::errc::no_such_file_or_directory;
        if (problems)
            problems({source, gone ? GoneReason() : UnreadableReason(cause)});
        else if (!gone)
            Fail(source, stagedName, cause);
        return false;
    }
    // With an empty folder the path below would be the bare staged name, and the file would land
    // in the current working directory.
    if (hostFolder_.empty())
        Fail(source, stagedName, std::make_error_code(std::errc::no_such_file_or_directory));
    const std::filesystem::path staged = hostFolder_ / stagedName;
    platform::FileDescriptor output(::open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // Close is part of the test because a delayed write error may show only there.
    if (output.Get() < 0 || !WriteAll(output.Get(), *target) || !output.Close()) {
        // Saved before unlink, which may change errno; the half-written file is removed so that it
        // cannot pass for a staged link.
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

// Never returns, which is why methods with a result can end in a call to it. The message names the
// staged file by its Windows path.
void StagedCopier::Fail(const std::string& source, const std::string& stagedName, std::error_code cause) const {
    throw EStagingError("Cannot copy " + source + " to " + platform::JoinPath(folder_, stagedName) + ": " +
                        cause.message());
}

}  // namespace backup
