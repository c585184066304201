/*
 * Works out where the program's own files and the user's folders lie. The functions that take an
 * executable path compute from it, looking at the disk only to choose between two places for a
 * shipped file; their shorter forms feed them the running executable. State and cache folders
 * follow one shared environment rule, while the settings folder is left to platform.
 */
#include "app/app_file_path.h"

#include "platform/executable_path.h"
#include "platform/secret_store.h"
#include "platform/text_case.h"

#include <cstdlib>

namespace app {

namespace {

constexpr char kProgramFolderName[] = "quorvex-backup";

// The search runs on a lower-case copy but the cut is made in the original, so "Tool.EXE.old"
// gives "Tool".
std::string BaseName(const std::filesystem::path& executable) {
    const std::string name = executable.filename().string();
    const std::size_t exeAt = platform::AsciiLowerCase(name).find(".exe");
    return exeAt == std::string::npos ? name : name.substr(0, exeAt);
}

std::filesystem::path UserFolder(const char* variable, const char* fallbackUnderHome) {
    const char* configured = std::getenv(variable);
    // An empty value fails this test too, its first character being the terminator, and falls back
    // to HOME.
    if (configured && *configured == '/')
        return std::filesystem::path(configured) / kProgramFolderName;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / fallbackUnderHome / kProgramFolderName;
}

}  // namespace

std::filesystem::path AppFilePathFor(const std::filesystem::path& executable, const std::string& ext) {
    return executable.parent_path() / (BaseName(executable) + ext);
}

std::filesystem::path InstalledDataFolder(const std::filesystem::path& executable) {
    return executable.parent_path().parent_path() / "share" / kProgramFolderName;
}

std::filesystem::path ShippedFileFor(const std::filesystem::path& executable, const std::string& name) {
    const std::filesystem::path beside = executable.parent_path() / name;
    const std::filesystem::path installed = InstalledDataFolder(executable) / name;
    std::error_code error;
    // The error_code overloads report a failed look-up as absent instead of throwing. When neither
    // file exists the path beside the executable is returned, so a result does not prove that the
    // file is there.
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
        return installed;
    return beside;
}

std::filesystem::path AppFilePath(const std::string& ext) {
    const std::filesystem::path executable = platform::ExecutablePath();
    return ShippedFileFor(executable, BaseName(executable) + ext);
}

std::filesystem::path ShippedFile(const std::string& name) {
    return ShippedFileFor(platform::ExecutablePath(), name);
}

std::filesystem::path UserConfigFolder() {
    return platform::UserConfigFolder();
}

std::filesystem::path UserStateFolder() {
    return UserFolder("XDG_STATE_HOME", ".local/state");
}

std::filesystem::path UserCacheFolder() {
    return UserFolder("XDG_CACHE_HOME", ".cache");
}

}  // namespace app
