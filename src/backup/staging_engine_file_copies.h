#pragma once

#include <string>
#include <vector>

#include "catalog/progress.h"

namespace backup {

// Both throw EStagingError when a file cannot be staged: a backup without
// the mailbox or the address book it was asked for must not succeed.

// Every file directly in the identity's message store folder, whatever its
// extension, staged as "<identityNumber>_<K>.dbx".
void CopyMessages(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                  const catalog::ProgressCallback& progress, const std::string& identityId, int identityNumber);

// The address book file, staged as "ab.wab"; no line when there is no file.
void CopyAddressBook(std::vector<std::string>& indexLines, const std::string& stagingFolder,
                     const catalog::ProgressCallback& progress);

}  // namespace backup
