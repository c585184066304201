// qvxcab: packs, lists, unpacks, encrypts and decrypts archives the way the
// backup program does.

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "cabinet_commands.h"
#include "crypt_commands.h"

namespace {

// Exit code 2 tells wrong usage apart from a command that ran and failed with 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: qvxcab c ARCHIVE FOLDER   pack FOLDER into ARCHIVE\n"
                 "       qvxcab l ARCHIVE          list the entries of ARCHIVE\n"
                 "       qvxcab x ARCHIVE FOLDER   extract every entry into FOLDER\n"
                 "       qvxcab e SOURCE TARGET    encrypt SOURCE into TARGET, password on stdin\n"
                 "       qvxcab d SOURCE TARGET    decrypt SOURCE into TARGET, password on stdin\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Must exist before a command runs, because packing and extracting wait in an event loop. Qt
    // may also remove arguments of its own from argc and argv, so the counts are checked
    // afterwards.
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    // The count includes the program name and the command letter, so two operands make 4. A known
    // letter with too few or too many operands falls through to the usage text.
    if (command == "c" && argc == 4)
        return RunCreateCommand(argv[2], argv[3]);
    if (command == "l" && argc == 3)
        return RunListCommand(argv[2]);
    if (command == "x" && argc == 4)
        return RunExtractCommand(argv[2], argv[3]);
    if (command == "e" && argc == 4)
        return RunEncryptCommand(argv[2], argv[3]);
    if (command == "d" && argc == 4)
        return RunDecryptCommand(argv[2], argv[3]);
    return Usage();
}
