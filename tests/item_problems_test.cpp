/*
 * Checks the text form of a problem list: one line per problem, with \x03 between item and reason
 * and CR LF at the end. Writing and reading are checked together, then reading alone on text with
 * other line breaks.
 */
#include "catalog/item_problems.h"

#include <gtest/gtest.h>

namespace {

using catalog::ItemProblem;

TEST(ItemProblems, RoundTripKeepsEachProblemOnItsLine) {
    const std::vector<ItemProblem> problems{
        {"C:\\users\\me\\My Documents\\locked.doc", "Permission denied"},
        {"C:\\a\rb\nc\x03" "d", "two\r\nlines"},
        {"Favorites", ""},
    };
    const std::string text = catalog::FormatProblemList(problems);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1),
              "C:\\users\\me\\My Documents\\locked.doc\x03Permission denied\r\n");
    const std::vector<ItemProblem> read = catalog::ParseProblemList(text);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].Item, problems[0].Item);
    EXPECT_EQ(read[0].Reason, "Permission denied");
    // CR, LF and \x03 would break the line format, so each becomes one underscore; CR LF in a
    // reason therefore becomes two.
    EXPECT_EQ(read[1].Item, "C:\\a_b_c_d");
    EXPECT_EQ(read[1].Reason, "two__lines");
    EXPECT_EQ(read[2].Item, "Favorites");
    EXPECT_EQ(read[2].Reason, "");
}

TEST(ItemProblems, ReadsForeignLinesWithoutFailing) {
    // LF, CR LF and a lone CR each end a line. The empty second line gives no problem, but a
    // reason without an item does.
    const std::vector<ItemProblem> read = catalog::ParseProblemList("only an item\n\r\n\x03reason\rlast");
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].Item, "only an item");
    EXPECT_EQ(read[0].Reason, "");
    EXPECT_EQ(read[1].Item, "");
    EXPECT_EQ(read[1].Reason, "reason");
    EXPECT_EQ(read[2].Item, "last");
    EXPECT_TRUE(catalog::ParseProblemList("").empty());
}

}  // namespace
