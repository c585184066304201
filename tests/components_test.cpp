/*
 * Checks the component table as data: its rows are walked for clashing names and extensions, for
 * the fields that each storage form relies on, and for their place in the tree order. Rows are
 * compared by address as well as by value, so the lookup functions must hand back the table's own
 * rows and not copies. A new row has to satisfy all three passes.
 */
#include "catalog/components.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "catalog/backup_index.h"

namespace {

using catalog::ComponentRow;
using catalog::StorageForm;

// The cast to unsigned char is needed because std::tolower is undefined for negative char values.
std::string Folded(const std::string& text) {
    std::string folded = text;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// --only and the restore tree match names and extensions in any letter case,
// so two rows differing only in case would take each other's lines.
TEST(Components, NamesAndStagedExtensionsAreUniqueInAnyCase) {
    std::set<std::string> names;
    std::set<std::string> extensions;
    for (const ComponentRow& component : catalog::AllComponents()) {
        EXPECT_TRUE(names.insert(Folded(component.Name)).second) << component.Name;
        EXPECT_TRUE(extensions.insert(Folded(component.Extension)).second) << component.Extension;
        // A dump that repeats the row's own extension is skipped, since that was inserted just
        // above. The comparison is exact, so a dump differing only in letter case is inserted and
        // fails.
        for (const catalog::RegistryDump& dump : component.Dumps)
            if (dump.Extension != std::string(component.Extension))
                EXPECT_TRUE(extensions.insert(Folded(dump.Extension)).second) << dump.Extension;
    }
}

TEST(Components, EveryRowHasWhatItsStorageFormNeeds) {
    for (const ComponentRow& component : catalog::AllComponents()) {
        SCOPED_TRACE(component.Name);
        EXPECT_TRUE(&catalog::Component(component.Kind) == &component);
        EXPECT_FALSE(std::string(component.CopyCaption).empty());
        EXPECT_FALSE(std::string(component.StatusLine).empty());
        switch (component.Form) {
        case StorageForm::AccountsDump:
        case StorageForm::IdentityDump:
            // ASSERT leaves the test here, because front() and back() below are undefined on an
            // empty list.
            ASSERT_FALSE(component.Dumps.empty());
            // The restore finds the further dumps from the first one's line.
            EXPECT_STREQ(component.Dumps.front().Extension, component.Extension);
            EXPECT_EQ(component.Dumps.back().PercentAfter, 100);
            EXPECT_EQ(component.Scope, catalog::ComponentScope::Identity);
            break;
        case StorageForm::SingleFile:
            ASSERT_NE(component.StagedFileName, nullptr);
            EXPECT_EQ(catalog::StagedNameExtension(component.StagedFileName), component.Extension);
            EXPECT_NE(component.Place, nullptr);
            break;
        case StorageForm::MessageStore:
        case StorageForm::Folder:
            EXPECT_NE(component.Place, nullptr);
            EXPECT_TRUE(component.Dumps.empty());
            break;
        }
    }
}

TEST(Components, IdentityThenCommonComponentsMakeTheWholeTreeOrder) {
    const auto identity = catalog::ComponentsOf(catalog::ComponentScope::Identity);
    const auto common = catalog::ComponentsOf(catalog::ComponentScope::Common);
    const auto all = catalog::AllComponents();
    ASSERT_EQ(identity.size() + common.size(), all.size());
    // With 2 identity rows, for example, all[3] must be the very object that common[1] refers to.
    for (std::size_t row = 0; row < all.size(); ++row) {
        const ComponentRow& expected = row < identity.size() ? identity[row] : common[row - identity.size()];
        EXPECT_EQ(&all[row], &expected) << all[row].Name;
    }
    EXPECT_STREQ(identity.front().Name, "Messages");
    EXPECT_STREQ(common.front().Name, "Address Book");
}

}  // namespace
