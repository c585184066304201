/*
 * Checks three steps of choosing what to restore: turning a staging index into a tree of checkable
 * nodes, pairing saved identities with present ones, and deciding whether the checked state leaves
 * anything to restore. The tests on reading go through real files: index lines are built as text,
 * written under the prefix's C: drive and read back by Windows path, and the resulting tree is
 * flattened to indented strings so that a whole tree is compared at once. The mapping tests build
 * their input in memory and need no prefix.
 */
#include "restore/restore_selection.h"

#include "catalog/components.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using restore::MappingLine;
using restore::RestoreNode;

// Builds one index record: fields separated by the byte 3, ended by CRLF, with the user name last.
// An empty user name stands for a common item.
std::string Line(const std::string& staged, const std::string& userName) {
    // The literal is split before the 0 because a hex escape takes in every hex digit after it:
    // "\x030" would be the single character 0x30, and the separator would be lost.
    return staged + "\x03origin\x03id\x03" + "0\x03" + userName + "\r\n";
}

// The tree as lines: each node indented by its depth, an identity by its
// name, a component by its name and how many index lines it holds.
void Describe(const std::vector<RestoreNode>& nodes, int depth, std::vector<std::string>& lines) {
    for (const RestoreNode& node : nodes) {
        std::string text(static_cast<std::size_t>(depth) * 2, ' ');
        if (!node.Checked)
            text += "(unchecked) ";
        // Having no children is what marks a component here, so a group wrongly left empty would
        // print as a component with 0 lines and fail the comparison.
        if (node.Children.empty())
            text += std::string(catalog::Component(node.Kind).Name) + " " + std::to_string(node.Items.size()) + " of " +
                    (node.IdentityName.empty() ? "common" : node.IdentityName);
        else
            text += node.IdentityName.empty() ? "group" : node.IdentityName;
        lines.push_back(text);
        // Children follow their parent directly, so the order of the lines also checks the order
        // of the siblings.
        Describe(node.Children, depth + 1, lines);
    }
}

std::vector<std::string> Described(const std::vector<RestoreNode>& roots) {
    std::vector<std::string> lines;
    Describe(roots, 0, lines);
    return lines;
}

class RestoreSelection : public ::testing::Test {
protected:
    // May be called several times in one test; each call has to replace the earlier index, or
    // lines of the previous case would leak into the next.
    void WriteIndex(const std::vector<std::string>& lines) const {
        std::string text;
        for (const std::string& line : lines)
            text += line;
        testsupport::WriteFile(prefix_.DriveC() / "staging" / "index.txt", text);
    }

    // GoogleTest makes a new fixture object for each test, so no staging folder carries over from
    // one test to another.
    testsupport::HandMadePrefix prefix_;
};

TEST_F(RestoreSelection, OffersEachSavedIdentityWithItsComponentsThenTheCommonOnesAllChecked) {
    WriteIndex({
        Line("0_0.dbx", "Main Identity"), Line("0_1.DBX", "Main Identity"),
        Line("0.set", "MAIN IDENTITY"),            // the same identity in other letters
        Line("0.se0", "Main Identity"),            // found by name from the .set line, no node of its own
        Line("1.xyz", "Lonely"),                   // no component: the identity gets no node
        Line("2.acc", "Work"), Line("9.dbx", ""),  // an identity's line without a user name: nowhere
        Line("0.wab", ""), Line("#.fav", ""), Line("0.fav", ""),
        Line("1.fav", "Work"),  // a common component's extension under an identity: nowhere
    });
    const restore::RestoreSelection selection = restore::ReadRestoreSelection("C:\\staging\\");
    // All 11 lines are kept, including those that get no node in the tree.
    EXPECT_EQ(selection.Index.size(), 11u);
    // Names differing only in case count once, in the spelling and position of their first line.
    // Lonely is listed although it has no node below.
    EXPECT_EQ(selection.SavedIdentities, (std::vector<std::string>{"Main Identity", "Lonely", "Work"}));
    // Messages counts 2 because .dbx and .DBX are the same extension; Settings counts 1 because
    // the .se0 line is left out; Favorites counts 2, from #.fav and 0.fav but not 1.fav.
    EXPECT_EQ(Described(selection.Roots), (std::vector<std::string>{
                                              "group",
                                              "  Main Identity",
                                              "    Messages 2 of Main Identity",
                                              "    Settings 1 of Main Identity",
                                              "  Work",
                                              "    Accounts 1 of Work",
                                              "group",
                                              "  Address Book 1 of common",
                                              "  Favorites 2 of common",
                                          }));
    // Items are the index's own lines, in index order.
    const RestoreNode& messages = selection.Roots[0].Children[0].Children[0];
    // Compares addresses, not contents: a node must point at the entry held by Index, not at a
    // copy of it.
    EXPECT_EQ(messages.Items[0], selection.Index[0].get());
    EXPECT_EQ(messages.Items[1]->StagedName, "0_1.DBX");
    EXPECT_EQ(messages.Ext, ".dbx");
}

TEST_F(RestoreSelection, AGroupWithNothingInItIsLeftOut) {
    struct Case {
        const char* name;
        std::vector<std::string> index;
        std::vector<std::string> tree;
    };
    // In "nothing known" the same unknown extension comes once under an identity and once without,
    // so neither group may appear.
    const Case cases[] = {
        {"identities only", {Line("0.acc", "A")}, {"group", "  A", "    Accounts 1 of A"}},
        {"common only", {Line("#.doc", "")}, {"group", "  My Documents 1 of common"}},
        {"nothing known", {Line("0.xyz", "A"), Line("0.xyz", "")}, {}},
        {"an empty index", {}, {}},
    };
    for (const Case& c : cases) {
        WriteIndex(c.index);
        // The path has no trailing backslash here, unlike in the test above; both forms must find
        // the index.
        EXPECT_EQ(Described(restore::ReadRestoreSelection("C:\\staging").Roots), c.tree) << c.name;
    }
    // A folder that was never created gives an empty selection, just as an empty index does.
    const restore::RestoreSelection none = restore::ReadRestoreSelection("C:\\no staging\\");
    EXPECT_TRUE(none.Roots.empty());
    EXPECT_TRUE(none.SavedIdentities.empty());
    EXPECT_TRUE(none.Index.empty());
}

TEST(RestoreMappings, EachSavedIdentityGoesToTheFirstNamesakeInAnyCase) {
    // Ids and names are parallel lists: {X} is "main identity", {Y} is "Home", {Z} is "MAIN
    // IDENTITY". Both {X} and {Z} match the saved "Main Identity", and the first must win.
    const restore::PresentIdentities present{{"{X}", "{Y}", "{Z}"}, {"main identity", "Home", "MAIN IDENTITY"}};
    const std::vector<MappingLine> lines = restore::MappingsByUserName({"Main Identity", "Work", "home"}, present);
    // Work has no namesake and yields no line, so home moves up to position 1. The assertion stops
    // the test before a shorter list is indexed.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].Checked);
    EXPECT_EQ(lines[0].Pair.SavedName, "Main Identity");
    // The target keeps the spelling of the present identity, not that of the saved one.
    EXPECT_EQ(lines[0].Pair.TargetName, "main identity");
    EXPECT_EQ(lines[0].Pair.TargetId, "{X}");
    EXPECT_EQ(lines[1].Pair.SavedName, "home");
    EXPECT_EQ(lines[1].Pair.TargetId, "{Y}");
    EXPECT_TRUE(restore::MappingsByUserName({"Main Identity"}, {}).empty());
}

TEST(RestoreMappings, OnlyACheckedComponentThatWouldBeReachedCanBeRestored) {
    // Items stays empty, so the expected results rest on check marks and mappings alone, not on
    // how many index lines a component holds.
    const auto component = [](catalog::ComponentKind kind, const std::string& identity, bool checked = true) {
        return RestoreNode{checked, kind, identity, "", {}, {}};
    };
    // The fields are filled by position, so a group needs some Kind too; Messages is only a
    // filler, used even above Favorites.
    const auto group = [](std::vector<RestoreNode> children, const std::string& identity = "", bool checked = true) {
        return RestoreNode{checked, catalog::ComponentKind::Messages, identity, "", {}, std::move(children)};
    };
    using enum catalog::ComponentKind;
    // Saved as "a" while the nodes below carry "A", so matching on the saved name has to ignore
    // case.
    const std::vector<MappingLine> mapped{{true, {"a", "A", "{A}"}}};
    // Spelled exactly like the nodes, so only the missing check mark can make its case false.
    const std::vector<MappingLine> unchecked{{false, {"A", "A", "{A}"}}};
    struct Case {
        const char* name;
        std::vector<RestoreNode> roots;
        std::vector<MappingLine> mappings;
        bool restorable;
    };
    // The first case has every link in place: checked group, identity, component and mapping. The
    // next four each break one of them, while a common component needs only itself and its group
    // checked. One reachable component is enough, even beside an unmapped identity.
    const Case cases[] = {
        {"a mapped identity's component", {group({group({component(Messages, "A")}, "A")})}, mapped, true},
        {"its mapping unchecked", {group({group({component(Messages, "A")}, "A")})}, unchecked, false},
        {"no mapping at all", {group({group({component(Messages, "A")}, "A")})}, {}, false},
        {"the identity unchecked", {group({group({component(Messages, "A")}, "A", false)})}, mapped, false},
        {"the component unchecked", {group({group({component(Messages, "A", false)}, "A")})}, mapped, false},
        {"a common component, no mapping", {group({component(Favorites, "")})}, {}, true},
        {"its group unchecked", {group({component(Favorites, "")}, "", false)}, {}, false},
        {"an unmapped identity beside a common component",
         {group({group({component(Messages, "B")}, "B")}), group({component(Favorites, "")})},
         mapped,
         true},
        {"nothing", {}, mapped, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restore::CanRestore(c.roots, c.mappings), c.restorable) << c.name;
}

}  // namespace
