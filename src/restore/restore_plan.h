#pragma once

#include <string>
#include <vector>

#include "catalog/backup_index.h"
#include "catalog/components.h"

namespace restore {

// One line of the backup index, field by field.
using TMyItem = catalog::IndexEntry;

// One identity mapping: the saved user name and the present identity it goes to.
struct TMyPair {
    std::string SavedName;
    std::string TargetName;
    std::string TargetId;
};

// A line of the wizard's mapping list as the run reads it.
struct MappingLine {
    bool Checked = false;
    TMyPair Pair;
};

// A node of the wizard's tree as the run reads it: its check, its component
// and the index lines it restores; children in tree order. Group nodes keep
// the first kind and have no items.
struct RestoreNode {
    bool Checked = false;
    catalog::ComponentKind Kind = catalog::ComponentKind::Messages;
    std::string IdentityName;
    std::string Ext;
    std::vector<const TMyItem*> Items;
    std::vector<RestoreNode> Children;
};

}  // namespace restore
