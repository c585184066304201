#pragma once

// Wine prefixes made by Wine itself for tests.
//
//   testsupport::WinePrefixFixture wine;          // wineboot -i in a temp folder
//   wine.RegAdd("HKCU\\Software\\Test", "Name", "REG_SZ", "text");
//   wine.StopServer();                            // hives on disk are final now
//   platform::WinePrefix prefix(wine.Root());     // point the code under test at it
//   auto shown = wine.RegQuery("HKCU\\Software\\Test");
//
// Booting a prefix takes tens of seconds: make one per test binary (for
// example in SetUpTestSuite) and share it. Nothing here touches ~/.wine.

#include "support/temporary_folder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct CommandOutput {
    int exitCode = -1;  // the exit status, or -1 when the program could not run
    std::string text;   // standard output followed by standard error
};

// Runs a program (looked up in PATH) without a shell, with extra environment
// variables set for it only, and waits for it. Output goes through a file, so a
// daemon the program leaves behind (wineserver) cannot hold the call up.
CommandOutput RunCommand(const std::vector<std::string>& arguments,
                         const std::vector<std::pair<std::string, std::string>>& environment = {});

// A Wine prefix made by Wine itself (wineboot -i) in a temporary folder. Its
// wineserver is kept running between commands so they are quick; StopServer()
// ends it and waits, after which user.reg and system.reg hold everything.
class WinePrefixFixture {
public:
    WinePrefixFixture();  // throws std::runtime_error when Wine cannot make the prefix
    // The sample environment of this build (a mail client's whole data, made
    // without Wine) instead of a prefix made by wineboot; Wine runs in it all
    // the same. Throws std::runtime_error when the tool fails.
    struct SampleEnvironment {};
    explicit WinePrefixFixture(SampleEnvironment);
    ~WinePrefixFixture();  // stops the wineserver and removes the folder
    WinePrefixFixture(const WinePrefixFixture&) = delete;
    WinePrefixFixture& operator=(const WinePrefixFixture&) = delete;

    static bool WineAvailable();

    const std::filesystem::path& Root() const { return root_; }

    // `wine <arguments>` in this prefix (UTF-8 locale, so non-ASCII survives).
    CommandOutput Wine(const std::vector<std::string>& arguments) const;

    // The same on a terminal of its own, where Wine prints text as it is (UTF-8)
    // instead of in the console's code page. The terminal's control sequences
    // and carriage returns are taken out; blanks at the end of a line are lost.
    CommandOutput WineOnTerminal(const std::vector<std::string>& arguments) const;

    // `reg add <key> /v <name> /t <type> /d <data> /f`; an empty name is the
    // default value (/ve). Type is Wine's spelling: "REG_SZ", "REG_DWORD", ...
    // For REG_MULTI_SZ separate the strings with "\\0"; REG_BINARY data is hex.
    CommandOutput RegAdd(const std::string& key, const std::string& name, const std::string& type,
                         const std::string& data) const;
    // `reg query <key>`; with a name `/v <name>` (empty name: `/ve`); /s when recursive.
    CommandOutput RegQuery(const std::string& key) const;
    CommandOutput RegQueryValue(const std::string& key, const std::string& name) const;
    CommandOutput RegQueryTree(const std::string& key) const;
    // `reg export <key>` read back as UTF-8 text; empty when the export failed.
    std::string RegExport(const std::string& key) const;

    void StartServer() const;  // a persistent wineserver for this prefix
    void StopServer() const;   // wineserver -k, then wait until it has gone

private:
    std::vector<std::pair<std::string, std::string>> Environment() const;

    TemporaryFolder folder_;
    std::filesystem::path root_;
};

}  // namespace testsupport
