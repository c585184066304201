#pragma once

#include <string>

// The encryption commands of qvxcab, on host paths. The password is the first
// line of standard input (never an argument, which other users can read in the
// process list). Each returns the process exit code and prints one line to
// stderr when it fails.
int RunEncryptCommand(const std::string& source, const std::string& destination);
int RunDecryptCommand(const std::string& source, const std::string& destination);
