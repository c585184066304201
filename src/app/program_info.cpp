/*
 * Fills the global product texts from a file of name=value lines. LoadProgramInfoFrom reads the
 * lines, has them unscrambled if needed and looked up by name, then derives the title from the
 * result. A file that cannot be read yields no lines, and so empty texts rather than an error.
 */
#include "app/program_info.h"

#include "app/app_file_path.h"
#include "platform/text_case.h"
#include "settings/scrambler.h"

#include <fstream>
#include <iterator>

namespace app {

ProgramInfoValues ProgramInfo;
std::string ApplicationTitle;
std::filesystem::path HelpFile;

namespace {

// The value after the first "=" of the first line named name; empty if none.
std::string ValueOf(const std::vector<std::string>& lines, const std::string& name) {
    for (const std::string& line : lines) {
        const std::size_t equalsAt = line.find('=');
        // The name is compared whole, without trimming, so "VERSION =2" is not found as VERSION.
        // The value keeps later equals signs: "HOMEPAGE=x?a=b" gives "x?a=b".
        if (equalsAt != std::string::npos && platform::EqualIgnoringAsciiCase(line.substr(0, equalsAt), name))
            return line.substr(equalsAt + 1);
    }
    return {};
}

}  // namespace

ProgramInfoValues ParseProgramInfo(std::vector<std::string> lines) {
    // An empty first line has no "=" either, so it too sends the lines through unscrambling.
    if (!lines.empty() && lines.front().find('=') == std::string::npos) {
        for (std::string& line : lines)
            line = settings::UnscrambleText(line);
    }
    ProgramInfoValues values;
    values.PROGPAGE = ValueOf(lines, "PROGPAGE");
    values.HOMEPAGE = ValueOf(lines, "HOMEPAGE");
    values.EMAIL = ValueOf(lines, "EMAIL");
    values.VERSION = ValueOf(lines, "VERSION");
    values.VERSIONDATE = ValueOf(lines, "VERSIONDATE");
    values.COPYRIGHT = ValueOf(lines, "COPYRIGHT");
    values.PROGNAME = ValueOf(lines, "PROGNAME");
    values.LONGNAME = ValueOf(lines, "LONGNAME");
    return values;
}

std::vector<std::string> ReadTextLines(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        // Two line ends in a row give an empty line, but one at the very end of the text adds
        // none, as the loop stops there.
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        // Takes CR LF as one end: in "a\r\nb" the CR is at 1, start becomes 2, finds the LF and
        // moves on to 3, where "b" begins.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

void LoadProgramInfo() {
    LoadProgramInfoFrom(AppFilePath(".sys"));
}

void LoadProgramInfoFrom(const std::filesystem::path& file) {
    ProgramInfo = ParseProgramInfo(ReadTextLines(file));
    ApplicationTitle = ProgramInfo.PROGNAME;
    // Set from the program's own path, whatever the file held; whether the collection exists is
    // not checked here.
    HelpFile = AppFilePath(".qhc");
}

}  // namespace app
