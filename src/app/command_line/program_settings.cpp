/*
 * Prepares a windowless command's settings and translates between host and Windows paths.
 * LoadProgramSettings comes first; UseFolderArgument may then replace the folder it set.
 */
#include "app/command_line/program_settings.h"

#include "app/startup.h"
#include "catalog/backup_folder.h"
#include "mailenv/user_profiles.h"
#include "platform/executable_path.h"
#include "platform/registry/registry.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "settings/options.h"

#include <filesystem>

namespace app {

std::optional<std::string> LoadProgramSettings() {
    // Without a usable prefix nothing below is tried. A returned text is the reason for failure;
    // nullopt means success.
    if (const auto message = MissingPrefixMessage(platform::CurrentPrefix()))
        return message;
    try {
        mailenv::Users().Refresh();
        // The move comes before LoadOptions, so that a file under the name derived from the
        // program's path is in place when the options are read.
        settings::MoveOptionsFile(settings::OptionsFileNameFor(platform::ExecutablePath()),
                                  settings::OptionsFileName());
        if (settings::LoadOptions())
            catalog::SetBackupRoot(settings::Options.BackupFolder);
    } catch (const settings::EOptionsError& error) {
        return std::string(error.what());
    } catch (const ERegistryError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::optional<std::string> UseFolderArgument(const std::string& folder) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    // A relative folder counts from the current directory; "." and ".." are folded by text alone,
    // without following links.
    const auto windowsPath = error ? std::nullopt : platform::ToWindowsPath(absolute.lexically_normal());
    if (!windowsPath)
        return "The folder \"" + folder + "\" lies on no drive of the Wine prefix \"" +
               platform::CurrentPrefix().Root().string() + "\"";
    catalog::UseBackupFolder(*windowsPath);
    return std::nullopt;
}

std::filesystem::path HostPathOf(const std::string& windowsPath) {
    const std::filesystem::path hostPath = platform::ToHostPath(windowsPath);
    std::error_code error;
    // Follows links in the part of the path that exists and keeps the rest, so a missing file
    // still gets a path. On an error the unresolved path is answered.
    const std::filesystem::path real = std::filesystem::weakly_canonical(hostPath, error);
    return error ? hostPath : real;
}

}  // namespace app
