#pragma once

#include <QUrl>

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// What the desktop is asked to open for a text the program hands to the
// shell: web pages (http, https), mail links (mailto:, or a bare address,
// which becomes one) and folders given as Windows paths of the prefix.
// Anything else, including files and other schemes, is refused: these texts
// come from files beside the program and must not start other programs.
std::optional<QUrl> ShellOpenUrl(const std::string& target);

// A Windows path of the prefix as this machine's own path, links resolved,
// so that a person can find it in a file manager; empty when no drive of
// the prefix leads to it.
std::filesystem::path ReadableHostPath(const std::string& windowsPath);

// What to tell the user when the desktop could not open target: what to open
// by hand (the folder's path on this machine, the address), or why the text
// is not something the program opens.
std::string ShellOpenFailureText(const std::string& target);

}  // namespace platform
