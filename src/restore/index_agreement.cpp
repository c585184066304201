#include "restore/index_agreement.h"

#include <set>

#include "archive/cab_pieces.h"
#include "catalog/backup_index.h"
#include "catalog/item_problems.h"

namespace restore {

namespace {

// The entries that hold a staged file: itself, or the pieces a file too
// large for one entry was stored in, numbered from 1.
std::vector<std::string> HoldersOf(const std::set<std::string>& held, const std::string& name) {
    if (held.count(name) != 0)
        return {name};
    return archive::PieceNames(name, [&](const std::string& piece) { return held.count(piece) != 0; });
}

}  // namespace

std::string IndexDisagreement(const std::vector<std::string>& entries, const std::optional<std::string>& indexText) {
    if (!indexText)
        return "the cabinet holds no index.txt";
    std::set<std::string> held;
    for (const std::string& entry : entries)
        if (!held.insert(entry).second)
            return "the cabinet holds \"" + entry + "\" twice";
    std::set<std::string> named{catalog::kIndexFileName, catalog::kProblemsFileName};
    for (const std::string& line : catalog::SplitIndexLines(*indexText)) {
        const std::string name = catalog::ParseIndexLine(line).StagedName;
        // A folder entry of My Documents or Favorites: no file of its own.
        if (name.starts_with("#."))
            continue;
        if (!catalog::IsFlatStagedName(name))
            return "index.txt names \"" + name + "\", which is not a name an archive holds";
        const std::vector<std::string> holders = HoldersOf(held, name);
        if (holders.empty())
            return "index.txt names \"" + name + "\", which the cabinet does not hold";
        named.insert(holders.begin(), holders.end());
    }
    for (const std::string& entry : entries)
        if (named.count(entry) == 0)
            return "the cabinet holds \"" + entry + "\", which index.txt does not name";
    return {};
}

}  // namespace restore
