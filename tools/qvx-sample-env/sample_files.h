#pragma once

#include "sample_layout.h"

#include <filesystem>

namespace sampleenv {

// Drive links and the files of drive C: the Windows folder, the user's
// profile with message stores, address book, documents and favorites. The
// prefix must already be the current one, so that Windows paths map into it.
void WriteSampleFiles(const std::filesystem::path& prefixRoot, const SampleLayout& layout);

}  // namespace sampleenv
