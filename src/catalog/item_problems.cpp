/*
 * Writes the items a backup could not save as lines of text and reads them back, using the index's
 * field separator and line splitting.
 */
#include "catalog/item_problems.h"

#include "catalog/backup_index.h"

namespace catalog {

namespace {

void AppendField(std::string& line, std::string_view field) {
    for (char byte : field)
        line += byte == kIndexFieldSeparator || byte == '\r' || byte == '\n' ? '_' : byte;
}

}  // namespace

std::string FormatProblemList(const std::vector<ItemProblem>& problems) {
    std::string text;
    for (const ItemProblem& problem : problems) {
        AppendField(text, problem.Item);
        text += kIndexFieldSeparator;
        AppendField(text, problem.Reason);
        text += "\r\n";
    }
    return text;
}

std::vector<ItemProblem> ParseProblemList(std::string_view text) {
    std::vector<ItemProblem> problems;
    for (const std::string& line : SplitIndexLines(text)) {
        if (line.empty())
            continue;
        // Only the first separator divides a line; a later one would stay in the reason.
        // FormatProblemList writes exactly one per line, because AppendField replaces those inside
        // the fields.
        const std::size_t separator = line.find(kIndexFieldSeparator);
        if (separator == std::string::npos)
            problems.push_back({line, ""});
        else
            problems.push_back({line.substr(0, separator), line.substr(separator + 1)});
    }
    return problems;
}

}  // namespace catalog
