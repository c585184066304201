#include "restore/index_agreement.h"

#include <set>

#include "catalog/backup_index.h"
#include "catalog/item_problems.h"

namespace restore {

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
        if (held.count(name) == 0)
            return "index.txt names \"" + name + "\", which the cabinet does not hold";
        named.insert(name);
    }
    for (const std::string& entry : entries)
        if (named.count(entry) == 0)
            return "the cabinet holds \"" + entry + "\", which index.txt does not name";
    return {};
}

}  // namespace restore
