// Where extracted entries land when names differ from what is there only in
// letter case: Windows takes them for the same file or folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/cab_extraction_places.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

TEST(ExtractionPlaces, NamesMatchWhatExistsOrWasGivenBeforeInAnyCase) {
    const testsupport::TemporaryFolder work;
    const fs::path root = work.Path();
    testsupport::WriteFile(root / "Sub" / "Old.TXT", "old");
    testsupport::WriteFile(root / "pair" / "a.txt", "lower");
    testsupport::WriteFile(root / "pair" / "A.txt", "upper");
    testsupport::WriteFile(root / "Письма" / "f", "cyrillic");

    archive::ExtractionPlaces places(root.string() + "/");
    struct Case {
        const char* entry;
        fs::path expected;
    };
    // In order: earlier entries are there for later ones.
    const std::vector<Case> cases = {
        {"sub/old.txt", root / "Sub" / "Old.TXT"},
        {"SUB/new.txt", root / "Sub" / "new.txt"},
        {"pair/a.txt", root / "pair" / "a.txt"},  // its own spelling wins
        {"pair/A.TXT", root / "pair" / "A.txt"},  // else the first in byte order
        {"Fresh/One.txt", root / "Fresh" / "One.txt"},
        {"FRESH/ONE.TXT", root / "Fresh" / "One.txt"},
        {"fresh/two.txt", root / "Fresh" / "two.txt"},
        {"ПИСЬМА/f", root / "Письма" / "f"},
        {"plain.txt", root / "plain.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(places.HostPathOf(c.entry), c.expected);
    }
}
