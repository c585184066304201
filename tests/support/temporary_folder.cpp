/*
 * Makes a uniquely named folder on construction and deletes it with its contents on destruction.
 */
#include "support/temporary_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace testsupport {

std::filesystem::path TemporaryRoot() {
    const char* configured = std::getenv("TMPDIR");
    return configured && *configured ? configured : "/tmp";
}

TemporaryFolder::TemporaryFolder(const std::string& stem) {
    std::string pattern = (TemporaryRoot() / (stem + "-XXXXXX")).string();
    // mkdtemp replaces the six X characters in place, so afterwards pattern holds the real
    // folder's name.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
