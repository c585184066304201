/*
 * Writes a message store file, its index and a problem list into a temporary folder, then has gcab
 * pack them into one cabinet.
 */
#include "support/incomplete_archive.h"

#include <stdexcept>

#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

namespace testsupport {

std::vector<catalog::ItemProblem> IncompleteArchiveProblems() {
    return {{"C:\\users\\me\\Documents\\locked.doc", "Permission denied"},
            {"Favorites", "the folder is a link to nowhere (/mnt/gone)"}};
}

void MakeIncompleteArchive(const std::filesystem::path& cabinet, bool listFirst) {
    TemporaryFolder files;
    // The literal is split before the 0 because \x03 directly followed by 0 would be read as one
    // longer hex escape.
    WriteFile(files.Path() / "index.txt",
              "0_0.dbx\x03Inbox.dbx\x03{A}\x03"
              "0\x03Main\r\n");
    // The fixed seed gives the same 100000 bytes on each call.
    WriteFile(files.Path() / "0_0.dbx", RandomBytes(100000, 7));
    WriteFile(files.Path() / catalog::kProblemsFileName, catalog::FormatProblemList(IncompleteArchiveProblems()));
    std::vector<std::string> command{"gcab", "-c", "-z", "-n", cabinet.string()};
    // The order of the arguments sets the order of the cabinet's entries.
    const std::vector<std::string> names =
        listFirst ? std::vector<std::string>{catalog::kProblemsFileName, "0_0.dbx", "index.txt"}
                  : std::vector<std::string>{"0_0.dbx", "index.txt", catalog::kProblemsFileName};
    // Full paths let gcab find the files; -n keeps the folders out of the entry names.
    for (const std::string& name : names)
        command.push_back((files.Path() / name).string());
    // A missing cabinet is no error here: remove then just returns false.
    std::filesystem::remove(cabinet);
    const CommandOutput packed = RunCommand(command);
    if (packed.exitCode != 0)
        throw std::runtime_error("gcab failed: " + packed.text);
}

}  // namespace testsupport
