#include "platform/path_helpers.h"

#include "platform/windows_environment.h"

namespace platform {

// The expansion is made into a zero-filled 256-byte buffer: what does not fit
// with its terminating zero is not returned in part, and the text ends at the
// first zero byte.
std::string ExpandEnvVars(const std::string& text) {
    constexpr std::size_t kBufferSize = 256;
    // Unreadable environment keys expand as undefined names, so nothing here fails.
    const std::string expanded = ExpandEnvironmentStrings(std::string_view(text.c_str()));
    if (expanded.size() >= kBufferSize)
        return {};
    return expanded.substr(0, expanded.find('\0'));
}

}  // namespace platform
