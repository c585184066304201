#pragma once

#include "catalog/components.h"

#include <optional>
#include <string>
#include <vector>

namespace app {

enum class CommandKind { Backup, List, Verify, Restore, InstallTimer, Help, Version };

// --map SAVED=PRESENT: the saved identity of that user name goes into the
// present identity of that user name.
struct IdentityMapping {
    std::string SavedName;
    std::string PresentName;
    bool operator==(const IdentityMapping&) const = default;
};

// One command and the options given with it.
struct CommandLineOptions {
    CommandKind Command = CommandKind::Help;
    std::vector<std::string> Identities;             // --identity, in order given
    std::vector<catalog::ComponentKind> Components;  // --only; empty: every component
    std::optional<std::string> Folder;               // --folder, as given
    std::optional<int> Keep;                         // --keep
    bool Json = false;                               // --json
    std::string Archive;                             // --verify's or --restore's archive, as given
    bool PasswordFromStdin = false;                  // --password-stdin
    std::vector<IdentityMapping> Mappings;           // --map, in order given
};

struct ParsedCommandLine {
    std::optional<CommandLineOptions> Options;
    std::string Error;  // why the arguments are not a command, when Options is empty
};

// True when the program was started for a command rather than its window:
// its first argument begins with "--" or is "-h". Qt's own window options
// ("-platform") still start the window.
bool IsCommandLine(const std::vector<std::string>& arguments);

// The arguments after the program's name. Exactly one command; each option
// only with the command it belongs to; "--name value" and "--name=value"
// both do; "-h" is --help. --only takes the component names of the backup tree, separated by
// commas, in any letter case; --keep a whole number from 1; --map two user
// names joined by the first "=".
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The help text: every command with its options.
std::string UsageText();

// What --version prints: the program's name and version.
std::string VersionText();

}  // namespace app
