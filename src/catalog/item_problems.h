#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace catalog {

// A backup goes on past an item it cannot save (a file unreadable or gone,
// a link to nowhere, a name no archive can hold) and names it instead; the
// archive carries the list beside its index, so an incomplete backup says so
// whenever it is looked at later.
inline constexpr const char* kProblemsFileName = "problems.txt";

struct ItemProblem {
    std::string Item;    // the user's file as Windows shows it, or a component's name as shown
    std::string Reason;  // why it is not in the archive
};

// Each problem as one line: the item, the index's field separator, the
// reason, CR LF. Separators and line breaks inside a field become '_', as in
// the index, so every problem keeps to its own line.
std::string FormatProblemList(const std::vector<ItemProblem>& problems);

// The problems of a list FormatProblemList wrote; lines split as the index's
// are, an empty line is skipped, a line without separator is an item with no
// reason. Never fails.
std::vector<ItemProblem> ParseProblemList(std::string_view text);

}  // namespace catalog
