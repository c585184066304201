/*
 * Installs the systemd user units for the daily backup. RunInstallTimerCommand reads each shipped
 * template, has FillUnit put in the quoted program path and prefix, and writes the result to
 * UserUnitFolder. It stops at the first unit that fails, and enabling the timer is left to the
 * user.
 */
#include "app/command_line/timer_units.h"

#include "app/app_file_path.h"
#include "app/command_line/exit_codes.h"
#include "platform/executable_path.h"
#include "platform/private_files.h"
#include "platform/wine_prefix.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace app {

namespace {

// The bytes are taken as unsigned because those of UTF-8 letters, 0x80 and up, could be negative
// as plain char and would then pass for control characters.
bool HasControlCharacter(const std::string& text) {
    for (const unsigned char byte : text)
        if (byte < 0x20 || byte == 0x7F)
            return true;
    return false;
}

// A double-quoted word as systemd reads it: backslash escapes, "%" doubled
// (a specifier otherwise), and "$" doubled where the line expands variables.
std::string Quoted(const std::string& text, bool expandsVariables) {
    std::string quoted = "\"";
    for (const char character : text) {
        // The escape goes in before the character itself, so a"b becomes a\"b. The doubling below
        // works the same way: 50% becomes 50%%, and $x becomes $$x only when expandsVariables is
        // set.
        if (character == '\\' || character == '"')
            quoted += '\\';
        if (character == '%' || (expandsVariables && character == '$'))
            quoted += character;
        quoted += character;
    }
    return quoted + "\"";
}

void ReplaceAll(std::string& text, const std::string& mark, const std::string& replacement) {
    // The search goes on behind the inserted text, so a replacement that contains the mark is not
    // replaced again and the loop ends.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + replacement.size()))
        text.replace(at, mark.size(), replacement);
}

std::optional<std::string> ReadWhole(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

}  // namespace

std::optional<std::string> FillUnit(const std::string& unit, const std::filesystem::path& executable,
                                    const std::filesystem::path& prefix) {
    // Checked before quoting, which escapes no control characters: a line break would split the
    // unit's line.
    if (HasControlCharacter(executable.string()) || HasControlCharacter(prefix.string()))
        return std::nullopt;
    std::string filled = unit;
    ReplaceAll(filled, "@EXECUTABLE@", Quoted(executable.string(), true));
    ReplaceAll(filled, "@WINEPREFIX@", Quoted("WINEPREFIX=" + prefix.string(), false));
    return filled;
}

std::filesystem::path UserUnitFolder() {
    const char* configured = std::getenv("XDG_CONFIG_HOME");
    // A relative or empty value is passed over in favour of the home folder.
    if (configured && *configured == '/')
        return std::filesystem::path(configured) / "systemd" / "user";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "") / ".config" / "systemd" / "user";
}

int RunInstallTimerCommand() {
    const std::filesystem::path executable = platform::ExecutablePath();
    // Made absolute because the service does not run from the folder this command was started in.
    const std::filesystem::path prefix = std::filesystem::absolute(platform::CurrentPrefix().Root());
    const std::filesystem::path folder = UserUnitFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The service is written before the timer, so a failure at the timer leaves the new service
    // file in place.
    for (const char* name : {kServiceUnitName, kTimerUnitName}) {
        const std::filesystem::path unitTemplate = ShippedFile(name);
        const auto shipped = ReadWhole(unitTemplate);
        if (!shipped) {
            std::fprintf(stderr, "The unit template %s cannot be read\n", unitTemplate.c_str());
            return ExitFailed;
        }
        const auto filled = FillUnit(*shipped, executable, prefix);
        if (!filled) {
            std::fprintf(stderr,
                         "The program's path or the prefix's holds a control character, which a unit "
                         "file cannot carry\n");
            return ExitFailed;
        }
        if (!platform::WritePrivateFile(folder / name, *filled)) {
            std::fprintf(stderr, "Cannot write %s\n", (folder / name).c_str());
            return ExitFailed;
        }
    }
    std::printf(
        "Installed %s and %s in %s for the prefix %s.\n"
        "Enable the daily backup with:\n"
        "  systemctl --user daemon-reload\n"
        "  systemctl --user enable --now %s\n"
        "Read its log with:\n"
        "  journalctl --user -u %s\n",
        kServiceUnitName, kTimerUnitName, folder.c_str(), prefix.c_str(), kTimerUnitName, kServiceUnitName);
    return ExitCompleted;
}

}  // namespace app
