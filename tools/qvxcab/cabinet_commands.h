#pragma once

#include <string>

// The cabinet commands of qvxcab. Each returns the process exit code and
// prints one line to stderr when it fails.
int RunCreateCommand(const std::string& archive, const std::string& folder);
int RunListCommand(const std::string& archive);
int RunExtractCommand(const std::string& archive, const std::string& folder);
