#pragma once

#include <string>
#include <vector>

#include "catalog/components.h"
#include "catalog/progress.h"

namespace backup {

// Each dumps registry branches of one identity into the staging folder as
// "<identityNumber>.<ext>" and appends one index line per dump, also when the
// key does not exist (the dump then holds only its root and key lines). A
// dump that cannot be written throws EStagingError naming its file.

// The component's dumps in their order, asking the callback after each.
void CopyRegistryDumps(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                       const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                       const std::string& identityId, int identityNumber);

// The same for one component each, by name.

void CopyAccounts(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber);
void CopyRules(std::vector<std::string>& indexLines, const std::string& stagingFolder,
               const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber);
void CopyBlockedSenders(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                        const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber);
void CopySignatures(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                    const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber);

// Six dumps, ".set" then ".se0" to ".se4", asking the callback between them.
void CopySettings(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber);

}  // namespace backup
