#pragma once

#include <string>
#include <string_view>

// Comparisons of text without regard to letter case, by the rule each caller
// needs. Wine's registry has a rule of its own (platform/registry/name_comparison.h).
namespace platform {

// True when every byte is ASCII.
bool IsAscii(std::string_view text);

// The ASCII letters A-Z and a-z alone change case; every other byte (those of
// UTF-8 sequences included) stays as it is.
char AsciiLower(char c);
char AsciiUpper(char c);
std::string AsciiLowerCase(std::string_view text);
std::string AsciiUpperCase(std::string_view text);
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

// UTF-8 texts compared the way Windows compares file and variable names:
// equal when they differ only in letter case (any script, not only ASCII).
bool EqualIgnoringCase(std::string_view a, std::string_view b);
// A text two names share exactly when EqualIgnoringCase holds for them, to
// look names up by.
std::string CaseKey(std::string_view text);

}  // namespace platform
