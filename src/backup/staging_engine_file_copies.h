#pragma once

#include <optional>
#include <string>
#include <vector>

#include "backup/staging_files_from_place.h"
#include "backup/staging_problems.h"
#include "catalog/components.h"
#include "catalog/progress.h"

namespace backup {

// A file that cannot be read, or is gone, is told to problems and the
// routine goes on; without problems, and whenever the staging folder itself
// fails, they throw EStagingError naming the file. Given fromPlace, the
// files are not staged but added there, for the archive to take from their
// place (StagedCopier::RecordOrReport): a store no running client writes to. A
// component missing as a whole (its folder or file not there, a link to
// nowhere) is staged as nothing, and the answer says why, naming its path;
// nullopt when it was there, or when the walk was stopped.

// Every file directly in the identity's message store folder, whatever its
// extension, staged as "<identityNumber>_<K><component's extension>"; an
// existing empty folder is no gap.
std::optional<std::string> CopyMessageStore(const catalog::ComponentRow& component,
                                            std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                            const catalog::ProgressCallback& progress, const std::string& identityId,
                                            int identityNumber, const ProblemCallback& problems = {},
                                            FilesFromPlace* fromPlace = nullptr);

// The component's file, staged under the component's staged file name; no
// line when there is no file.
std::optional<std::string> CopySingleFile(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                                          const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                                          const ProblemCallback& problems = {}, FilesFromPlace* fromPlace = nullptr);

// The messages, staged as "<identityNumber>_<K>.dbx".
std::optional<std::string> CopyMessages(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                        const catalog::ProgressCallback& progress, const std::string& identityId,
                                        int identityNumber);

// The address book file, staged as "ab.wab"; no line when there is no file.
std::optional<std::string> CopyAddressBook(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                                           const catalog::ProgressCallback& progress);

}  // namespace backup
