#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "backup/staging_files_from_place.h"
#include "backup/staging_problems.h"
#include "platform/file_system.h"

namespace backup {

// Copies files into the staging folder under their staged names, keeping the
// source's modification time, and fails the run when a copy fails.
//
// The staging folder is resolved on the host once: a new name given to the
// Windows file calls is looked up without regard to case by reading the whole
// folder, and the flat staging folder grows to thousands of files, which
// made staging a large tree quadratic.
class StagedCopier {
public:
    StagedCopier(const std::string& stagingFolder, platform::CopiedAttributes attributes);

    // Stages a copy of source (a Windows path, found on the host at
    // hostSource) as stagedName, replacing a leftover of an earlier run. A
    // failed copy leaves no partial staged file and throws EStagingError
    // naming the source, the staged file and the cause.
    void Copy(const std::string& source, const std::filesystem::path& hostSource, const std::string& stagedName) const;

    // The same, except that a source gone since it was listed is no failure:
    // nothing is staged and the answer is false.
    bool CopyUnlessVanished(const std::string& source, const std::filesystem::path& hostSource,
                            const std::string& stagedName) const;

    // The same, except that a source that cannot be read, or is gone, is
    // told to problems and answers false: only a fault on the staging side
    // throws. Without problems, Copy.
    bool CopyOrReport(const std::string& source, const std::filesystem::path& hostSource,
                      const std::string& stagedName, const ProblemCallback& problems) const;

    // Stages nothing of a file the archive takes from its place: it is added
    // to fromPlace under stagedName, with its size and time as opened now and
    // attributes (its own when not given). A source that cannot be read, or
    // is gone, is told to problems and answers false, as CopyOrReport;
    // without problems it throws.
    // The paths are taken over: a backup may record hundreds of thousands.
    bool RecordOrReport(std::string source, std::string hostSource, const std::string& stagedName,
                        const ProblemCallback& problems, FilesFromPlace& fromPlace,
                        std::optional<std::uint32_t> attributes = std::nullopt) const;

    // CopyOrReport, or RecordOrReport when given where files from their place go.
    bool StageOrReport(std::string source, std::string hostSource, const std::string& stagedName,
                       const ProblemCallback& problems, FilesFromPlace* fromPlace,
                       std::optional<std::uint32_t> attributes = std::nullopt) const;

    // Stages a symbolic link (a Windows path, found on the host at
    // hostSource) as a file holding the link's target, never what it leads
    // to. A link that cannot be read, or is gone, is told to problems and
    // answers false. Without problems, a link gone answers false unreported
    // and any other failure throws EStagingError as Copy does.
    bool StageLinkOrReport(const std::string& source, const std::filesystem::path& hostSource,
                           const std::string& stagedName, const ProblemCallback& problems) const;

private:
    std::error_code TryCopy(const std::filesystem::path& hostSource, const std::string& stagedName) const;
    [[noreturn]] void Fail(const std::string& source, const std::string& stagedName, std::error_code cause) const;

    std::string folder_;
    std::filesystem::path hostFolder_;
    platform::CopiedAttributes attributes_;
};

// Why an item is not in the archive, in the words the problem list shows.
std::string UnreadableReason(const std::error_code& cause);
std::string GoneReason();
std::string UnlistableFolderReason(const std::error_code& cause);

}  // namespace backup
