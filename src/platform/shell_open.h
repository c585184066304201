#pragma once

#include <QUrl>

#include <optional>
#include <string>

namespace platform {

// What the desktop is asked to open for a text the program hands to the
// shell: web pages (http, https), mail links (mailto:, or a bare address,
// which becomes one) and folders given as Windows paths of the prefix.
// Anything else, including files and other schemes, is refused: these texts
// come from files beside the program and must not start other programs.
std::optional<QUrl> ShellOpenUrl(const std::string& target);

}  // namespace platform
