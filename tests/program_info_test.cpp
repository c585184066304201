/*
 * Checks how program details are read from NAME=value lines, which may be plain or scrambled, and
 * how a text file is split into those lines. ReadTextLines feeds ParseProgramInfo, as the last
 * test does with the shipped file; the other tests try each of the two alone.
 */
#include "app/program_info.h"
#include "settings/scrambler.h"
#include "support/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using app::ParseProgramInfo;
using settings::ScrambleText;

TEST(ProgramInfo, PlainAndScrambledForms) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string progName;
        std::string version;
    };
    // The first line decides the form for all of them. After a plain first line a scrambled
    // VERSION is not decoded and stays empty; after "[Program]" the plain PROGNAME is taken for
    // scrambled text and lost. A name must match whole, so "PROGNAME " with a blank is unknown.
    const Case cases[] = {
        {"plain", {"PROGNAME=Tool", "VERSION=1.0"}, "Tool", "1.0"},
        {"scrambled", {ScrambleText("PROGNAME=Tool"), ScrambleText("VERSION=1.0")}, "Tool", "1.0"},
        {"first line plain decides", {"PROGNAME=Tool", ScrambleText("VERSION=1.0")}, "Tool", ""},
        {"heading line makes it scrambled", {"[Program]", "PROGNAME=Tool"}, "", ""},
        {"names ignore case", {"progname=Tool", "Version=2"}, "Tool", "2"},
        {"value after the first =", {"PROGNAME=a=b"}, "a=b", ""},
        {"blanks are not trimmed", {"PROGNAME =Tool", "VERSION= 3"}, "", " 3"},
        {"first of repeated names", {"PROGNAME=One", "PROGNAME=Two"}, "One", ""},
        {"no lines", {}, "", ""},
    };
    for (const Case& testCase : cases) {
        const auto values = ParseProgramInfo(testCase.lines);
        EXPECT_EQ(values.PROGNAME, testCase.progName) << testCase.name;
        EXPECT_EQ(values.VERSION, testCase.version) << testCase.name;
    }
}

TEST(ProgramInfo, AllEightKeys) {
    // The ninth line has an unknown name and must be passed over without disturbing the eight
    // others.
    const auto values = ParseProgramInfo({"PROGNAME=P", "LONGNAME=L", "VERSION=V", "VERSIONDATE=D", "COPYRIGHT=C",
                                          "EMAIL=E", "PROGPAGE=G", "HOMEPAGE=H", "OTHER=x"});
    EXPECT_EQ(values.PROGNAME, "P");
    EXPECT_EQ(values.LONGNAME, "L");
    EXPECT_EQ(values.VERSION, "V");
    EXPECT_EQ(values.VERSIONDATE, "D");
    EXPECT_EQ(values.COPYRIGHT, "C");
    EXPECT_EQ(values.EMAIL, "E");
    EXPECT_EQ(values.PROGPAGE, "G");
    EXPECT_EQ(values.HOMEPAGE, "H");
}

TEST(ProgramInfo, ReadsEveryLineEnding) {
    const testsupport::TemporaryFolder temporary("qvx-proginfo");
    const std::filesystem::path folder = temporary.Path();
    const auto file = folder / "backup.sys";
    // Binary mode keeps the endings as written. CR LF, LF and a lone CR each end one line without
    // an empty one between, and the last line counts though nothing ends it.
    std::ofstream(file, std::ios::binary) << "PROGNAME=A\r\nLONGNAME=B\nVERSION=C\rEMAIL=D";
    EXPECT_EQ(app::ReadTextLines(file), (std::vector<std::string>{"PROGNAME=A", "LONGNAME=B", "VERSION=C", "EMAIL=D"}));
    // A missing file gives no lines instead of an error, which the parser turns into empty values.
    EXPECT_TRUE(app::ReadTextLines(folder / "missing.sys").empty());
}

TEST(ProgramInfo, ShippedFileGivesTheProductTexts) {
    const char* buildFolder = std::getenv("QVX_BUILD_DIR");
    // Stops here when the variable is unset, since a path must not be built from a null pointer.
    ASSERT_NE(buildFolder, nullptr);
    const auto values = ParseProgramInfo(app::ReadTextLines(std::filesystem::path(buildFolder) / "backup.sys"));
    EXPECT_EQ(values.PROGNAME, "Quorvex Backup");
    EXPECT_EQ(values.VERSION, "1.0.0");
    EXPECT_FALSE(values.LONGNAME.empty());
    EXPECT_FALSE(values.PROGPAGE.empty());
}
