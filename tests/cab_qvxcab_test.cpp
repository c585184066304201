/*
 * Runs the qvxcab command-line tool through a shell and judges it by its exit code and by what it
 * prints. One test packs a folder, has cabextract check the archive, then lists and unpacks it and
 * compares the files with their sources. The other gives the tool bad commands, paths and
 * archives. Both go through RunCaptured, which keeps one of the tool's two output streams and
 * drops the other.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cab_test_helpers.h"

using cabtest::Quote;
using cabtest::RandomBytes;
using cabtest::ReadFile;
using cabtest::RunTool;
using cabtest::TempFolder;
using cabtest::WriteFile;

namespace {

std::string Tool() {
    const char* build = std::getenv("QVX_BUILD_DIR");
    return std::string(build ? build : ".") + "/qvxcab";
}

struct Output {
    int code;
    std::string text;
};

// Exit code and standard error (or output) of the tool.
Output RunCaptured(const std::string& arguments, bool standardError) {
    // The order of the redirections matters: standard error is first pointed at the pipe, and only
    // then is standard output sent away. The other way round, both would end in /dev/null.
    const std::string command = Tool() + " " + arguments + (standardError ? " 2>&1 >/dev/null" : " 2>/dev/null");
    Output result{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        result.text += buffer.data();
    const int status = pclose(pipe);
    // An exit status lies in 0 to 255, so -1 stands apart for a tool that did not exit normally or
    // a pipe that did not open.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(Qvxcab, PacksListsAndUnpacksAFolder) {
    TempFolder temp;
    WriteFile(temp.Path() / "src" / "index.txt",
              "0\x03"
              "Main\r\n");
    // 70000 random bytes plus 90000 repeated ones give the 160000 looked for in the listing, and
    // mix data that hardly compresses with data that compresses well.
    WriteFile(temp.Path() / "src" / "inbox.dbx", RandomBytes(70000, 1) + std::string(90000, 'm'));
    WriteFile(temp.Path() / "src" / "sub" / "note.txt", "nested");
    const auto archive = temp.Path() / "backup.qvx";

    ASSERT_EQ(RunCaptured("c " + Quote(archive) + " " + Quote(temp.Path() / "src"), true).code, 0);
    EXPECT_EQ(RunTool("cabextract -t " + Quote(archive)), 0);

    const Output listing = RunCaptured("l " + Quote(archive), false);
    EXPECT_EQ(listing.code, 0);
    // Each piece is searched for separately, so the order of entries is free. Names in the listing
    // use backslashes, though unpacking makes real subfolders.
    for (const char* line : {"160000  ", "inbox.dbx\n", "sub\\note.txt\n", "index.txt\n"})
        EXPECT_NE(listing.text.find(line), std::string::npos) << line << " in\n" << listing.text;

    ASSERT_EQ(RunCaptured("x " + Quote(archive) + " " + Quote(temp.Path() / "out"), true).code, 0);
    for (const char* name : {"index.txt", "inbox.dbx", "sub/note.txt"})
        EXPECT_EQ(ReadFile(temp.Path() / "out" / name), ReadFile(temp.Path() / "src" / name)) << name;
}

TEST(Qvxcab, FailuresExitNonZeroWithOneLine) {
    TempFolder temp;
    WriteFile(temp.Path() / "plain.txt", "not a cabinet");
    WriteFile(temp.Path() / "src" / "data.bin", RandomBytes(200000, 2));
    ASSERT_EQ(RunCaptured("c " + Quote(temp.Path() / "good.qvx") + " " + Quote(temp.Path() / "src"), true).code, 0);
    const std::string whole = ReadFile(temp.Path() / "good.qvx");
    WriteFile(temp.Path() / "cut.qvx", whole.substr(0, whole.size() / 2));

    const std::string root = temp.Path().string() + "/";
    const struct {
        const char* label;
        std::string arguments;
        const char* says;
    } cases[] = {
        {"unknown command", "q", "usage"},
        {"missing archive", "l '" + root + "absent.qvx'", "Cab File not found"},
        {"not a cabinet", "x '" + root + "plain.txt' '" + root + "out1'", "Not a Valid Cab Archive: shorter than"},
        {"cabinet cut short", "x '" + root + "cut.qvx' '" + root + "out2'", "but the file holds"},
        {"folder missing", "c '" + root + "new.qvx' '" + root + "absent'", "not a folder"},
        {"archive folder missing", "c '" + root + "absent/new.qvx' '" + root + "src'",
         "Not a valid filename: no folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Output result = RunCaptured(c.arguments, true);
        EXPECT_NE(result.code, 0);
        EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
        if (c.arguments != "q") {
            // The first newline must also be the last character, so exactly one line was printed.
            // The usage text is exempt.
            EXPECT_EQ(result.text.find('\n'), result.text.size() - 1) << result.text;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    cabtest::SandboxTemporaryFolder temporaryFolder;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
