/*
 * Checks which parts of the wizard's tree count as chosen and what staging makes of them. Trees
 * are built by hand from checked and unchecked nodes, or taken whole from the program, and are
 * passed to the check for a chosen item or to the staging itself. Staging works on a prefix with
 * two identities and reports through the lines it adds, a result flag and two callbacks, one for
 * progress and one asked about cancelling.
 */
#include "backup/backup_selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/backup_index.h"
#include "support/hand_made_prefix.h"

namespace {

using backup::BackupTreeNode;
using catalog::ComponentKind;

// A leaf has no children, and only a leaf can make a tree count as having something chosen.
BackupTreeNode Item(bool checked, ComponentKind kind, const std::string& identityId = {}) {
    return {checked, kind, identityId, {}};
}

// The kind is a filler, as a node needs some value there. A checked group with no checked leaf
// below it does not count as chosen, whatever its kind.
BackupTreeNode Group(bool checked, std::vector<BackupTreeNode> children, const std::string& identityId = {}) {
    return {checked, ComponentKind::Messages, identityId, std::move(children)};
}

// Identities {A} and {B} as the wizard shows them, each with its accounts and
// rules, and the address book below "Common".
std::vector<BackupTreeNode> Tree(bool identities, bool a, bool aAccounts, bool b, bool bAccounts, bool bRules,
                                 bool common, bool addressBook) {
    // Only {B} has message rules, so the two identities differ in what they can stage.
    return {Group(identities, {Group(a, {Item(aAccounts, ComponentKind::Accounts, "{A}")}, "{A}"),
                               Group(b,
                                     {Item(bAccounts, ComponentKind::Accounts, "{B}"),
                                      Item(bRules, ComponentKind::MessageRules, "{B}")},
                                     "{B}")}),
            Group(common, {Item(addressBook, ComponentKind::AddressBook)})};
}

TEST(BackupSelection, AnItemCountsOnlyWithEveryNodeAboveItChecked) {
    struct Case {
        const char* name;
        std::vector<BackupTreeNode> tree;
        bool expected;
    };
    // In the fourth case every leaf is checked, yet the result is false because both top groups
    // are unchecked. In the fifth, {A} is unchecked above its checked accounts, and {B} is checked
    // above unchecked items.
    const Case cases[] = {
        {"everything", Tree(true, true, true, true, true, true, true, true), true},
        {"nothing", Tree(false, false, false, false, false, false, false, false), false},
        {"groups without their items", Tree(true, true, false, true, false, false, true, false), false},
        {"items under unchecked groups", Tree(false, true, true, true, true, true, false, true), false},
        {"an item under an unchecked identity", Tree(true, false, true, true, false, false, false, false), false},
        {"the last item alone", Tree(false, false, false, false, false, false, true, true), true},
        {"one identity item", Tree(true, false, false, true, false, true, false, false), true},
        {"no nodes", {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(backup::HasCheckedItem(c.tree), c.expected) << c.name;
}

TEST(BackupSelection, TheWholeTreeHasEveryComponentOfEveryIdentityThenCommon) {
    const std::vector<BackupTreeNode> tree = backup::WholeBackupTree({"{A}", "{B}"});
    ASSERT_EQ(tree.size(), 2u);
    ASSERT_EQ(tree[0].Children.size(), 2u);
    for (std::size_t identity = 0; identity < 2; ++identity) {
        const BackupTreeNode& node = tree[0].Children[identity];
        EXPECT_EQ(node.IdentityId, identity == 0 ? "{A}" : "{B}");
        ASSERT_EQ(node.Children.size(), 6u);
        for (std::size_t item = 0; item < 6; ++item) {
            // The expected order comes from the component table itself, so a component that
            // changes its place there must change it in the tree as well.
            EXPECT_EQ(node.Children[item].Kind, catalog::ComponentsOf(catalog::ComponentScope::Identity)[item].Kind);
            EXPECT_EQ(node.Children[item].IdentityId, node.IdentityId);
            EXPECT_TRUE(node.Children[item].Checked);
        }
    }
    ASSERT_EQ(tree[1].Children.size(), 3u);
    EXPECT_EQ(tree[1].Children[2].Kind, ComponentKind::Favorites);
    EXPECT_TRUE(backup::HasCheckedItem(tree));

    // Without identities their group is left out rather than kept empty, so the common group moves
    // up to index 0.
    const std::vector<BackupTreeNode> commonOnly = backup::WholeBackupTree({});
    ASSERT_EQ(commonOnly.size(), 1u);
    EXPECT_EQ(commonOnly[0].Children.size(), 3u);
    EXPECT_STREQ(catalog::Component(ComponentKind::BlockedSenders).Name, "Blocked Senders List");
}

// The registry text gives the two identities names but no accounts or rules, and staging still
// writes a line for each of those components when it is chosen.
class StagingSelection : public ::testing::Test {
protected:
    StagingSelection()
        : prefix_(R"([Identities\\{A}] 0
"Username"="Anna"

[Identities\\{B}] 0
"Username"="Boris"
)") {
        std::filesystem::create_directories(prefix_.DriveC() / "staging");
    }

    // Staged names in the order their lines were written; the user cancels
    // while the first item is staged when cancelInFirstItem.
    std::vector<std::string> Stage(const std::vector<BackupTreeNode>& tree, bool cancelInFirstItem, bool& staged) {
        std::vector<std::string> lines;
        bool cancelled = false;
        const catalog::ProgressCallback progress = [&](const std::string&, int) {
            // The flag rises at the first progress report, which comes while an item is being
            // staged. The callback itself still returns true, so only the cancel query can stop
            // the run.
            cancelled = cancelInFirstItem;
            return true;
        };
        staged = backup::StageSelection(tree, lines, "C:\\staging", progress, [&] { return cancelled; }).Staged;
        std::vector<std::string> names;
        for (const std::string& line : lines)
            names.push_back(catalog::ParseIndexLine(line).StagedName);
        return names;
    }

    testsupport::HandMadePrefix prefix_;
};

// The number is the identity's place in the tree, not a count of those chosen: with {A} unchecked,
// the rules of {B} are still "1.rul". The address book is checked both times but adds no line, as
// the prefix has none.
TEST_F(StagingSelection, StagesCheckedItemsInTreeOrderNumberedByTheirIdentitysPlace) {
    bool staged = false;
    EXPECT_EQ(Stage(Tree(true, true, true, true, true, true, true, true), false, staged),
              std::vector<std::string>({"0.acc", "1.acc", "1.rul"}));
    EXPECT_TRUE(staged);
    EXPECT_EQ(Stage(Tree(true, false, true, true, false, true, true, true), false, staged),
              std::vector<std::string>({"1.rul"}));
    EXPECT_TRUE(staged);
}

// The flag tells that a chosen item was dealt with, not that lines were written. The second tree
// has no chosen item, since {A} has its accounts unchecked and {B} is unchecked itself, so there
// the flag is false.
TEST_F(StagingSelection, AnAddressBookThatIsNotThereStillCountsAsStaged) {
    bool staged = false;
    EXPECT_TRUE(Stage(Tree(false, true, true, true, true, true, true, true), false, staged).empty());
    EXPECT_TRUE(staged);
    EXPECT_TRUE(Stage(Tree(true, true, false, false, true, true, true, false), false, staged).empty());
    EXPECT_FALSE(staged);
}

// The item under way when the user cancels is finished and keeps its line, so the flag is true
// although the rest of the tree is left out.
TEST_F(StagingSelection, StopsAtTheNextNodeOnceCancelled) {
    bool staged = false;
    EXPECT_EQ(Stage(Tree(true, true, true, true, true, true, true, true), true, staged),
              std::vector<std::string>({"0.acc"}));
    EXPECT_TRUE(staged);
}

}  // namespace
