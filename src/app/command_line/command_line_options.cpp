/*
 * Turns the arguments into one checked CommandLineOptions or one reason why they are not a
 * command, and holds the help and version texts. ParseCommandLine walks the arguments once: it
 * splits off a value, looks the name up in kRules and stores the value; whether the options suit
 * the command is checked after the walk. The first fault ends the parsing through Refuse. The
 * table, CommandNamed and the chain of name comparisons have to be kept in step: a new option
 * needs a row and a branch, a new command a row and a line in CommandNamed.
 */
#include "app/command_line/command_line_options.h"

#include <QCoreApplication>

#include "platform/text_case.h"

#include <charconv>
#include <span>

namespace app {

namespace {

// Strips spaces at both ends but no tabs or other white space. Text of nothing but spaces gives an
// empty string, which has to be caught before the substr, as there is no first character to start
// from.
std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The components a comma list names; the first unknown name in error.
std::optional<std::vector<catalog::ComponentKind>> ParseComponents(const std::string& list, std::string& error) {
    const std::span<const catalog::ComponentRow> all = catalog::AllComponents();
    std::vector<catalog::ComponentKind> kinds;
    std::size_t start = 0;
    // With <= rather than <, the piece after a last comma is looked at too: "Messages," gives
    // "Messages" and then an empty name, which is looked up like any other. The loop ends because
    // start becomes list.size() + 1 after the last piece.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string name = Trimmed(list.substr(start, end - start));
        bool known = false;
        for (const catalog::ComponentRow& component : all) {
            if (platform::EqualIgnoringCase(name, component.Name)) {
                // A component named twice is added twice; the list is not made unique.
                kinds.push_back(component.Kind);
                known = true;
            }
        }
        if (!known) {
            error = "--only: \"" + name + "\" is not a component (";
            // The address comparison finds the first row, which gets no comma before it. It needs
            // the loop variable to be a reference into the table; a copy would never have the
            // first row's address.
            for (const catalog::ComponentRow& component : all)
                error += std::string(&component == &all.front() ? "" : ", ") + component.Name;
            error += ")";
            return std::nullopt;
        }
        start = end + 1;
    }
    return kinds;
}

// The whole text has to be a number that fits an int and is at least 1. "12x" stops before the x
// and is refused, as are "0", "-3", "+3" (from_chars takes no plus sign), an empty text and a
// number too large for int.
std::optional<int> ParseCount(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1)
        return std::nullopt;
    return value;
}

// How an option is written and where it may stand; the parser reads its checks from here instead
// of coding them per option.
struct OptionRule {
    const char* name;
    bool takesValue;
    std::vector<CommandKind> commands;  // the commands it goes with; a command itself when empty
};

// A row with an empty command list has to be known to CommandNamed as well. Otherwise it would be
// taken for an option that fits no command and be refused every time.
const OptionRule kRules[] = {
    {"--backup", false, {}},
    {"--list", false, {}},
    {"--verify", true, {}},
    {"--restore", true, {}},
    {"--install-timer", false, {}},
    {"--help", false, {}},
    {"--version", false, {}},
    {"--identity", true, {CommandKind::Backup}},
    {"--only", true, {CommandKind::Backup, CommandKind::Restore}},
    {"--map", true, {CommandKind::Restore}},
    {"--keep", true, {CommandKind::Backup}},
    {"--folder", true, {CommandKind::Backup, CommandKind::List}},
    {"--json", false, {CommandKind::List}},
    {"--password-stdin", false, {CommandKind::Verify, CommandKind::Restore}},
};

// Tells commands from options: nullopt means that the name is an option, not that it is unknown,
// since ParseCommandLine has found it in kRules before asking.
std::optional<CommandKind> CommandNamed(const std::string& name) {
    if (name == "--backup")
        return CommandKind::Backup;
    if (name == "--list")
        return CommandKind::List;
    if (name == "--verify")
        return CommandKind::Verify;
    if (name == "--restore")
        return CommandKind::Restore;
    if (name == "--install-timer")
        return CommandKind::InstallTimer;
    if (name == "--help")
        return CommandKind::Help;
    if (name == "--version")
        return CommandKind::Version;
    return std::nullopt;
}

constexpr char kShortHelp[] = "-h";

ParsedCommandLine Refuse(std::string error) {
    return {std::nullopt, std::move(error)};
}

}  // namespace

// The emptiness test comes first because front() needs an element. The first argument alone
// decides; later ones are left for ParseCommandLine to judge.
bool IsCommandLine(const std::vector<std::string>& arguments) {
    return !arguments.empty() && (arguments.front().starts_with("--") || arguments.front() == kShortHelp);
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLineOptions options;
    std::optional<CommandKind> command;
    // Options wait here until the command is known, so "--json --list" does as well as "--list
    // --json".
    std::vector<const OptionRule*> given;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        // Only an argument in the name's place is translated; in "--identity -h" the "-h" is taken
        // as the value further down and stays as it is.
        std::string name = arguments[at] == kShortHelp ? std::string("--help") : arguments[at];
        std::optional<std::string> value;
        // Splits at the first "=", so "--map=Ann=Bob" becomes the name "--map" and the value
        // "Ann=Bob". The value has to be copied out before resize cuts it off. "--json=" yields a
        // value that is empty but present, and is refused below.
        if (const std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        const OptionRule* rule = nullptr;
        // The name has to match exactly, letter case included; abbreviations are not accepted.
        for (const OptionRule& candidate : kRules)
            if (name == candidate.name)
                rule = &candidate;
        if (!rule)
            return Refuse("unknown argument \"" + arguments[at] + "\"");
        if (rule->takesValue && !value) {
            if (at + 1 == arguments.size())
                return Refuse(name + " needs a value");
            // Moves past the next argument, so the loop does not read it as a name. It is taken as
            // the value whatever it looks like, even with "--" in front.
            value = arguments[++at];
        }
        if (!rule->takesValue && value)
            return Refuse(name + " takes no value");

        if (const auto named = CommandNamed(name)) {
            // The same command given twice is refused too, as is --help beside another command.
            if (command)
                return Refuse("one command at a time: " + name + " after another command");
            command = named;
        } else {
            given.push_back(rule);
        }
        // Dereferencing value is sound in the branches that do it: their rules have takesValue
        // set, and the checks above have filled it by now.
        if (name == "--verify" || name == "--restore")
            options.Archive = *value;
        else if (name == "--identity")
            options.Identities.push_back(*value);
        else if (name == "--only") {
            std::string error;
            const auto kinds = ParseComponents(*value, error);
            if (!kinds)
                return Refuse(error);
            // Appends, so "--only Messages --only Signatures" selects both, just as one comma list
            // would.
            options.Components.insert(options.Components.end(), kinds->begin(), kinds->end());
        } else if (name == "--keep") {
            // Given more than once, the last --keep counts, and likewise the last --folder.
            options.Keep = ParseCount(*value);
            if (!options.Keep)
                return Refuse("--keep needs a whole number from 1, not \"" + *value + "\"");
        } else if (name == "--folder") {
            if (value->empty())
                return Refuse("--folder needs a folder");
            options.Folder = *value;
        } else if (name == "--json")
            options.Json = true;
        else if (name == "--password-stdin")
            options.PasswordFromStdin = true;
        else if (name == "--map") {
            // Both names have to be non-empty: "Ann=" and "=Bob" are refused. In "Ann=Bob=C" the
            // present name is "Bob=C", so a saved name cannot hold an "=" but a present one can.
            const std::size_t equals = value->find('=');
            if (equals == std::string::npos || equals == 0 || equals + 1 == value->size())
                return Refuse("--map needs SAVED=PRESENT, two user names, not \"" + *value + "\"");
            options.Mappings.push_back({value->substr(0, equals), value->substr(equals + 1)});
        }
    }
    if (!command)
        return Refuse(QCoreApplication::translate("CommandLine",
                                                  "no command: give --backup, --list, --verify ARCHIVE, --restore "
                                                  "ARCHIVE, --install-timer, --help or --version")
                          .toStdString());
    options.Command = *command;
    // An option passes if any command of its rule is the one given. For example, --only passes
    // with --restore, while --keep with --list is refused.
    for (const OptionRule* rule : given) {
        bool fits = false;
        for (const CommandKind kind : rule->commands)
            fits = fits || kind == *command;
        if (!fits)
            return Refuse(std::string(rule->name) + " does not go with this command");
    }
    // The walk has made sure that a value is there, but not that it has any text: "--verify=" gets
    // this far with an empty archive.
    if (options.Command == CommandKind::Verify && options.Archive.empty())
        return Refuse("--verify needs an archive");
    if (options.Command == CommandKind::Restore && options.Archive.empty())
        return Refuse("--restore needs an archive");
    return {options, {}};
}

// Qt finds a translation by the exact source text, and the joined literals are one text: after an
// edit to any line here, a translation made for the old text no longer applies.
std::string UsageText() {
    return QCoreApplication::translate(
               "CommandLine",
               "Usage:\n"
               "  backup --backup [--identity NAME]... [--only COMPONENTS] [--folder DIR] [--keep N]\n"
               "      Makes a backup as the Backup command does with everything checked, without a window.\n"
               "      --identity NAME   only this identity (repeatable; the user name in any letter case)\n"
               "      --only LIST       only these components, separated by commas: Messages, Accounts,\n"
               "                        Message Rules, Blocked Senders List, Signatures, Settings,\n"
               "                        Address Book, My Documents, Favorites\n"
               "      --folder DIR      into DIR instead of the backup folder of the options\n"
               "      --keep N          afterwards, remove the oldest archives beyond the newest N\n"
               "  backup --list [--json] [--folder DIR]\n"
               "      Lists the archives of the backup folder, newest first.\n"
               "  backup --verify ARCHIVE [--password-stdin]\n"
               "      Checks an archive without unpacking it; a .pak opens with the stored password,\n"
               "      or with the first line of standard input.\n"
               "  backup --restore ARCHIVE [--only COMPONENTS] [--map SAVED=PRESENT]... [--password-stdin]\n"
               "      Restores what the restore wizard offers ticked, without a window: each saved identity\n"
               "      into the identity of the same user name here. ARCHIVE is a file name in the backup\n"
               "      folder or the path of an archive anywhere. Refuses while Wine runs in the prefix.\n"
               "      --only LIST       only these components (names as for --backup)\n"
               "      --map SAVED=PRESENT\n"
               "                        the saved identity SAVED into the identity PRESENT here, instead\n"
               "                        of a namesake (repeatable; user names in any letter case)\n"
               "      --password-stdin  a .pak opens with the first line of standard input instead of\n"
               "                        the stored password\n"
               "  backup --install-timer\n"
               "      Installs a daily systemd user timer that runs backup --backup.\n"
               "  backup --help, -h\n"
               "      Shows this text.\n"
               "  backup --version\n"
               "      Shows the program's version.\n"
               "Without a command the window starts.\n"
               "Exit codes: 0 done, 1 failed, 2 nothing to back up or restore, 3 interrupted, 4 done with components\n"
               "or items missing, 64 bad usage.\n")
        .toStdString();
}

std::string VersionText() {
    // Starting from a std::string makes each + join text; two bare literals could not be added.
    return std::string("backup (Quorvex Backup) ") + QVX_VERSION + "\n";
}

}  // namespace app
