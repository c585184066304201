/*
 * Builds the lines of the mapping list and reads them back as pairs with their check states.
 */
#include "restore/forms/mapping_item.h"

#include "platform/forms/small_images.h"
#include "restore/forms/ex_list_view.h"

namespace restore {

namespace {

constexpr int kMappingImage = 182;

}  // namespace

// The text is composed before pair is moved from, because the base class is initialised ahead of
// the member.
TMappingItem::TMappingItem(TMyPair pair)
    : QListWidgetItem(QString::fromStdString(pair.SavedName + " => " + pair.TargetName), nullptr, ItemType),
      Pair(std::move(pair)) {
    setIcon(platform::SmallImage(kMappingImage));
}

std::vector<MappingLine> ReadMappingLines(const TExListView& list) {
    std::vector<MappingLine> lines;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* line = list.item(row);
        // The type check makes the downcast valid; lines of another type are skipped.
        if (line->type() == TMappingItem::ItemType)
            lines.push_back({list.Checked(line), static_cast<const TMappingItem*>(line)->Pair});
    }
    return lines;
}

}  // namespace restore
