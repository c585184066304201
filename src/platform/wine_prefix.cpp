/*
 * Holds the one process-wide prefix behind a mutex and creates it from the environment when it is
 * first asked for.
 */
#include "platform/wine_prefix.h"

#include <cstdlib>
#include <memory>
#include <mutex>

namespace platform {

WinePrefix::WinePrefix(std::filesystem::path root) : root_(std::move(root)) {}

bool WinePrefix::Exists() const {
    // The error_code form makes an unreadable root count as absent instead of throwing.
    std::error_code error;
    return std::filesystem::is_directory(root_, error);
}

std::filesystem::path DefaultPrefixFolder() {
    const char* configured = std::getenv("WINEPREFIX");
    if (configured && *configured)
        return configured;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".wine";
}

namespace {
std::mutex prefixMutex;
std::unique_ptr<WinePrefix> currentPrefix;
}  // namespace

// The lock covers the pointer, not the use of the result: SetCurrentPrefix destroys the old
// object, so a reference must not be kept across it.
const WinePrefix& CurrentPrefix() {
    std::lock_guard lock(prefixMutex);
    if (!currentPrefix)
        currentPrefix = std::make_unique<WinePrefix>(DefaultPrefixFolder());
    return *currentPrefix;
}

void SetCurrentPrefix(const std::filesystem::path& root) {
    std::lock_guard lock(prefixMutex);
    currentPrefix = std::make_unique<WinePrefix>(root);
}

}  // namespace platform
