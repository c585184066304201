/*
 * Runs programs with a chosen environment and builds on that a Wine prefix that lives in a
 * temporary folder. The Wine and registry methods put together a command line and pass it, with
 * the variables from Environment(), to RunCommand, which collects exit code and output through a
 * temporary file. WINEPREFIX in those variables ties each command and the wineserver to this one
 * prefix. The server holds registry changes in memory, so the hive files are to be read only after
 * StopServer().
 */
#include "support/wine_prefix_fixture.h"

#include "platform/registry/text_encoding.h"
#include "support/sample_environment.h"
#include "support/test_files.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

extern char** environ;

namespace testsupport {

namespace {

// reg export writes UTF-16LE with a byte-order mark.
std::string Utf16FileToUtf8(const std::string& bytes) {
    // Starts after the mark FF FE when there is one. The bytes FF FE 41 00 give 0x41 | 0x00 << 8,
    // the letter A; an odd last byte is dropped.
    std::size_t position = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                   static_cast<unsigned char>(bytes[1]) == 0xFE
                               ? 2
                               : 0;
    std::u16string text;
    // The casts to unsigned char matter where char is signed: a byte from 0x80 up would otherwise
    // turn negative and set the high bits of the unit.
    for (; position + 1 < bytes.size(); position += 2)
        text += static_cast<char16_t>(static_cast<unsigned char>(bytes[position]) |
                                      (static_cast<unsigned char>(bytes[position + 1]) << 8));
    return platform::registry::Utf16ToUtf8(text);
}

// The argument as one word for the shell, whatever it holds.
std::string ShellQuoted(const std::string& argument) {
    // Within single quotes the shell takes everything literally except the quote itself, which is
    // written as close, escaped quote, reopen: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : argument)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Drops carriage returns and ESC [ ... control sequences.
std::string WithoutTerminalControls(const std::string& text) {
    std::string plain;
    for (std::size_t position = 0; position < text.size(); ++position) {
        if (text[position] == '\x1b' && position + 1 < text.size() && text[position + 1] == '[') {
            // Steps past ESC and "[" first, since "[" itself lies in the range of final bytes. For
            // ESC [ 2 J the inner loop stops on J and the outer loop's increment skips it. A
            // sequence cut off by the end of the text is dropped.
            position += 2;
            while (position < text.size() && !(text[position] >= '@' && text[position] <= '~'))
                ++position;
        } else if (text[position] != '\r') {
            plain += text[position];
        }
    }
    return plain;
}

}  // namespace

// An empty argument list, a failed temporary file and a failed spawn are not thrown but returned
// as exit code -1.
CommandOutput RunCommand(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment) {
    CommandOutput result;
    if (arguments.empty())
        return result;

    // Going through a map lets a given variable replace the inherited one, so that no name appears
    // twice in the child's environment.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        auto equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment)
        variables[name] = value;
    std::vector<std::string> environmentTexts;
    for (const auto& [name, value] : variables)
        environmentTexts.push_back(name + "=" + value);
    std::vector<char*> environmentPointers;
    // The pointers are taken only once the vector is complete, because growing it could move the
    // strings. It must stay unchanged until the spawn.
    for (auto& text : environmentTexts)
        environmentPointers.push_back(text.data());
    environmentPointers.push_back(nullptr);

    // The spawn call wants pointers to non-const char, hence the copies.
    std::vector<std::string> argumentCopies = arguments;
    std::vector<char*> argumentPointers;
    for (auto& text : argumentCopies)
        argumentPointers.push_back(text.data());
    argumentPointers.push_back(nullptr);

    std::string outputName = (TemporaryRoot() / "qvx-command-XXXXXX").string();
    // mkstemp creates the file and writes its real name into outputName, which is needed below to
    // read and remove it.
    int outputFile = mkstemp(outputName.data());
    if (outputFile < 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Both streams are duplicates of one descriptor and share its file offset, so they append to
    // each other in the order written instead of overwriting.
    posix_spawn_file_actions_adddup2(&actions, outputFile, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputFile, STDERR_FILENO);
    pid_t child = 0;
    int spawned = posix_spawnp(&child, argumentPointers[0], &actions, nullptr, argumentPointers.data(),
                               environmentPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outputFile);
    // posix_spawnp returns an error number, 0 meaning success; otherwise exitCode keeps its -1.
    if (spawned == 0) {
        int status = 0;
        // A signal can interrupt the wait, which is then taken up again.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        // A child ended by a signal has no exit status and also gives -1.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Only the child itself has been waited for; a daemon it left may still hold the file open,
    // and unlinking it does not disturb that.
    result.text = ReadFile(outputName);
    unlink(outputName.c_str());
    return result;
}

bool WinePrefixFixture::WineAvailable() {
    // Without Wine in PATH the spawn fails and gives -1, hence false.
    return RunCommand({"wine", "--version"}).exitCode == 0;
}

// folder_ is declared before root_, so it already exists when root_ is derived from it.
WinePrefixFixture::WinePrefixFixture() : root_(folder_.Path() / "prefix") {
    // wineboot's own status is unreliable (a 64-bit-only Wine complains about
    // syswow64), and its helpers may still be installing system files when it
    // returns: killing the server then leaves a prefix where no program can
    // load kernel32. So the set-up is left to end by itself, and the prefix is
    // made when the server has written its hives and the system files are in.
    CommandOutput boot = RunCommand({"wineboot", "-i"}, Environment());
    RunCommand({"wineserver", "-w"}, Environment());
    for (const char* made : {"system.reg", "user.reg", "drive_c/windows/system32/kernel32.dll"})
        if (!std::filesystem::exists(root_ / made))
            throw std::runtime_error("wineboot could not make a prefix (" + std::string(made) +
                                     " is missing): " + boot.text);
    StartServer();
}

// Starts no persistent server; Wine brings one up itself when a command first needs it.
WinePrefixFixture::WinePrefixFixture(SampleEnvironment) : root_(folder_.Path() / "prefix") {
    const CommandOutput made = MakeSampleEnvironment(root_);
    if (made.exitCode != 0)
        throw std::runtime_error("qvx-sample-env: " + made.text);
}

WinePrefixFixture::~WinePrefixFixture() {
    // This runs before folder_ is destroyed, so the server is gone before its files are deleted.
    StopServer();
}

std::vector<std::pair<std::string, std::string>> WinePrefixFixture::Environment() const {
    // HOME also points into the temporary folder. WINEDEBUG=-all keeps Wine's debug messages out
    // of the captured text, and the empty mscoree and mshtml overrides disable those libraries, so
    // that prefix set-up does not ask to install Mono or Gecko.
    return {{"WINEPREFIX", root_.string()},
            {"HOME", folder_.Path().string()},
            {"LANG", "C.UTF-8"},
            {"LC_ALL", "C.UTF-8"},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="},
            {"DISPLAY", ""}};
}

CommandOutput WinePrefixFixture::Wine(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{"wine"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunCommand(command, Environment());
}

CommandOutput WinePrefixFixture::WineOnTerminal(const std::vector<std::string>& arguments) const {
    // A wide terminal, so that Wine's console never wraps and redraws a line.
    std::string command = "stty cols 4096 rows 50; exec wine";
    for (const std::string& argument : arguments)
        command += " " + ShellQuoted(argument);
    std::vector<std::pair<std::string, std::string>> environment = Environment();
    // script runs the command with $SHELL, and ShellQuoted writes for a POSIX shell.
    environment.emplace_back("SHELL", "/bin/sh");
    // --return passes on the command's exit status. The typescript goes to /dev/null, while the
    // same output still reaches standard output, where RunCommand collects it.
    CommandOutput output =
        RunCommand({"script", "--quiet", "--return", "--command", command, "/dev/null"}, environment);
    output.text = WithoutTerminalControls(output.text);
    return output;
}

CommandOutput WinePrefixFixture::RegAdd(const std::string& key, const std::string& name, const std::string& type,
                                        const std::string& data) const {
    std::vector<std::string> command{"reg", "add", key};
    if (name.empty()) {
        command.push_back("/ve");
    } else {
        command.push_back("/v");
        command.push_back(name);
    }
    // /f overwrites an existing value without asking; standard input is /dev/null, so a question
    // could not be answered.
    command.insert(command.end(), {"/t", type, "/d", data, "/f"});
    return Wine(command);
}

CommandOutput WinePrefixFixture::RegQuery(const std::string& key) const {
    return Wine({"reg", "query", key});
}

CommandOutput WinePrefixFixture::RegQueryValue(const std::string& key, const std::string& name) const {
    if (name.empty())
        return Wine({"reg", "query", key, "/ve"});
    return Wine({"reg", "query", key, "/v", name});
}

CommandOutput WinePrefixFixture::RegQueryTree(const std::string& key) const {
    return Wine({"reg", "query", key, "/s"});
}

std::string WinePrefixFixture::RegExport(const std::string& key) const {
    // The name is the same for each export of this fixture, so a leftover is removed first.
    std::filesystem::path file = folder_.Path() / "export.reg";
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    // Wine maps drive Z: to the host's root by default, so /tmp/x is reached as Z:/tmp/x.
    CommandOutput exported = Wine({"reg", "export", key, "Z:" + file.string(), "/y"});
    if (exported.exitCode != 0)
        return {};
    std::string text = Utf16FileToUtf8(ReadFile(file));
    std::filesystem::remove(file, ignored);
    return text;
}

void WinePrefixFixture::StartServer() const {
    // -p keeps the server alive after its last client has ended.
    RunCommand({"wineserver", "-p"}, Environment());
}

void WinePrefixFixture::StopServer() const {
    // The first command tells the server to end, the second returns once it has. Neither result is
    // looked at, so a call with no server running simply goes through.
    RunCommand({"wineserver", "-k"}, Environment());
    RunCommand({"wineserver", "-w"}, Environment());
}

}  // namespace testsupport
