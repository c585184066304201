#pragma once

#include <QListWidgetItem>

#include <vector>

#include "restore/restore_plan.h"

namespace restore {

class TExListView;

// A line of the wizard's mapping list, "saved => present", carrying its pair;
// the pair goes with the line. Made whole before it joins a list, so that the
// list's users never meet a line without its pair.
class TMappingItem : public QListWidgetItem {
public:
    static constexpr int ItemType = QListWidgetItem::UserType + 1;

    explicit TMappingItem(TMyPair pair);

    const TMyPair Pair;
};

// The lines as the restore run reads them, in list order, with their checks.
std::vector<MappingLine> ReadMappingLines(const TExListView& list);

}  // namespace restore
