#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace app {

// The product texts, empty until the program information file supplies them.
struct ProgramInfoValues {
    std::string PROGNAME;
    std::string LONGNAME;
    std::string VERSION;
    std::string VERSIONDATE;
    std::string COPYRIGHT;
    std::string EMAIL;
    std::string PROGPAGE;
    std::string HOMEPAGE;
};

// Set once by LoadProgramInfo before any window exists.
extern ProgramInfoValues ProgramInfo;
// The application title (PROGNAME) and the help collection shipped with the
// program.
extern std::string ApplicationTitle;
extern std::filesystem::path HelpFile;

// The values held by the lines of a program information file. A file whose
// first line has no "=" is scrambled, and then every line is unscrambled on
// its own before the names are looked up; the first line alone decides.
ProgramInfoValues ParseProgramInfo(std::vector<std::string> lines);

// The lines of a text file (CR LF, LF or CR ends a line); whatever could be
// read when reading fails part way.
std::vector<std::string> ReadTextLines(const std::filesystem::path& file);

// Reads AppFilePath(".sys"); a missing or unreadable file leaves the values
// empty. Sets ApplicationTitle and HelpFile.
void LoadProgramInfo();
void LoadProgramInfoFrom(const std::filesystem::path& file);

}  // namespace app
