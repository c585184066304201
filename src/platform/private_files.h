#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// Folders and files that only the account running the program may read.

// A private file is there but cannot be trusted or read; what() says why.
class EPrivateFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes folder with mode 0700, and every missing folder above it likewise.
// True when it then is a real folder (not a link) of this account that no
// other account may enter.
bool MakePrivateFolder(const std::filesystem::path& folder);

// Creates a fresh file of mode 0600 beside file, under a random name, for
// writing: its descriptor, with its name in created, or -1. O_EXCL never
// opens a file or a link someone else put there.
int CreateFileBeside(const std::filesystem::path& file, std::filesystem::path& created);

// Replaces file with contents: written to a fresh file of mode 0600 beside
// it, synced, then renamed over it, so a failure never leaves half a file and
// nobody else can open it while it is written. False on any failure, with the
// old file left as it was.
bool WritePrivateFile(const std::filesystem::path& file, std::string_view contents);

// The whole of a file that only this account may read and change; nothing
// when there is no file. Throws EPrivateFileError when there is one that is a
// link or not a regular file, belongs to another account, is open to other
// accounts, is larger than a secret ever is, or cannot be read.
std::optional<std::string> ReadPrivateFile(const std::filesystem::path& file);

}  // namespace platform
