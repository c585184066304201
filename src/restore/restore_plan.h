#pragma once

#include <string>
#include <vector>

namespace restore {

// One line of the backup index, field by field.
struct TMyItem {
    std::string StagedName;
    std::string Origin;
    std::string IdOrAttr;
    std::string IdentityNumber;
    std::string UserName;
};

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
// and the index lines it restores; children in tree order.
struct RestoreNode {
    bool Checked = false;
    int Kind = 0;
    std::string IdentityName;
    std::string Ext;
    std::vector<const TMyItem*> Items;
    std::vector<RestoreNode> Children;
};

}  // namespace restore
