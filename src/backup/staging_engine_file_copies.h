#pragma once

#include <string>
#include <vector>

#include "catalog/components.h"
#include "catalog/progress.h"

namespace backup {

// These throw EStagingError when a file cannot be staged: a backup without
// the mailbox or the address book it was asked for must not succeed.

// Every file directly in the identity's message store folder, whatever its
// extension, staged as "<identityNumber>_<K><component's extension>".
void CopyMessageStore(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                      const std::string& stagingFolder, const catalog::ProgressCallback& progress,
                      const std::string& identityId, int identityNumber);

// The component's file, staged under the component's staged file name; no
// line when there is no file.
void CopySingleFile(const catalog::ComponentRow& component, std::vector<std::string>& indexLines,
                    const std::string& stagingFolder, const catalog::ProgressCallback& progress);

// The messages, staged as "<identityNumber>_<K>.dbx".
void CopyMessages(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber);

// The address book file, staged as "ab.wab"; no line when there is no file.
void CopyAddressBook(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                     const catalog::ProgressCallback& progress);

}  // namespace backup
