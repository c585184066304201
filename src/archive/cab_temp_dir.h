#pragma once

#include <string>

namespace archive {

// The folder CAB inside the system's temporary-files folder, computed once
// per process and made again whenever it has gone missing.
std::string GetCabTempDir();

// CAB inside the given temporary-files folder, with exactly one separator.
std::string CabTempDirIn(const std::string& temporaryFolder);

// A new, empty, uniquely named file "CAB<hex>.tmp" in Folder, made the way
// GetTempFileNameA makes one; the empty text when none could be made.
std::string MakeCabTempFile(const std::string& folder);

}  // namespace archive
