/*
 * Checks that the list of items a backup could not save is read from its archive, and that the
 * check of the whole archive reports the same list. Expected and actual lists pass through one
 * helper that turns them into text, so the order, the items and the reasons are all compared.
 */
#include "restore/archive_problems.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "restore/archive_verification.h"
#include "support/incomplete_archive.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

namespace {

namespace fs = std::filesystem;

// One "item: reason" string for each problem, in the given order, which gtest can compare and
// print.
std::vector<std::string> Lines(const std::vector<catalog::ItemProblem>& problems) {
    std::vector<std::string> lines;
    for (const catalog::ItemProblem& problem : problems)
        lines.push_back(problem.Item + ": " + problem.Reason);
    return lines;
}

TEST(ArchiveProblems, TheListIsReadWhereverTheCabinetKeepsIt) {
    testsupport::TemporaryFolder work;
    for (const bool listFirst : {true, false}) {
        SCOPED_TRACE(listFirst ? "first entry" : "last entry");
        // Both rounds use the same path, so the second cabinet replaces the first and the count of
        // one file below holds each time.
        const fs::path cabinet = work.Path() / "incomplete.qvx";
        testsupport::MakeIncompleteArchive(cabinet, listFirst);
        const auto problems = restore::ReadArchiveProblems(cabinet);
        ASSERT_TRUE(problems.has_value());
        EXPECT_EQ(Lines(*problems), Lines(testsupport::IncompleteArchiveProblems()));
        EXPECT_EQ(testsupport::ReadTree(work.Path()).size(), 1u) << "nothing extracted beside it";

        // The check of the whole archive reads it too, and passes it.
        const restore::ArchiveCheck check = restore::VerifyArchive(cabinet, "");
        EXPECT_TRUE(check.Whole()) << check.Fault.reason;
        EXPECT_EQ(Lines(check.Problems), Lines(testsupport::IncompleteArchiveProblems()));
    }
}

TEST(ArchiveProblems, ACompleteArchiveListsNoneAndWhatIsNoCabinetIsNotRead) {
    testsupport::TemporaryFolder work;
    // An index is all this archive packs, so it has no list of problems to find.
    testsupport::WriteFile(work.Path() / "files" / "index.txt", "");
    const fs::path complete = work.Path() / "complete.qvx";
    const auto packed = testsupport::RunCommand(
        {"gcab", "-c", "-n", complete.string(), (work.Path() / "files" / "index.txt").string()});
    ASSERT_EQ(packed.exitCode, 0) << packed.text;
    const auto none = restore::ReadArchiveProblems(complete);
    // Having no value means the file could not be read; an empty list means it was read and
    // nothing is missing. The cases below, a file of plain text and a missing file, must give no
    // value.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());

    testsupport::WriteFile(work.Path() / "not a cabinet.qvx", "plainly not a cabinet, though long enough");
    EXPECT_FALSE(restore::ReadArchiveProblems(work.Path() / "not a cabinet.qvx").has_value());
    EXPECT_FALSE(restore::ReadArchiveProblems(work.Path() / "gone.qvx").has_value());
}

TEST(ArchiveProblems, TheMarkCountsTheItems) {
    EXPECT_EQ(restore::IncompleteText(1), "Incomplete: 1 item was not saved");
    EXPECT_EQ(restore::IncompleteText(3), "Incomplete: 3 items were not saved");
}

}  // namespace
