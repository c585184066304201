/*
 * Splits a stored name at either separator and rebuilds it with '/', refusing the whole name at
 * its first bad component.
 */
#include "platform/cabinet/entry_name.h"

namespace platform {

std::optional<std::string> EntryNameToRelativePath(std::string_view storedName) {
    if (storedName.empty() || storedName.find(':') != std::string_view::npos ||
        storedName.find('\0') != std::string_view::npos)
        return std::nullopt;

    std::string relative;
    std::size_t start = 0;
    while (true) {
        std::size_t end = storedName.find_first_of("\\/", start);
        std::string_view component =
            storedName.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (component.empty() || component == "." || component == "..")
            return std::nullopt;
        if (!relative.empty())
            relative += '/';
        relative += component;
        if (end == std::string_view::npos)
            break;
        // After a trailing separator start equals the name's size: "a\" gives end 1, start 2.
        // substr allows that and returns an empty component, which the next pass refuses.
        start = end + 1;
    }
    return relative;
}

}  // namespace platform
