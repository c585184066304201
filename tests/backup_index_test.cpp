/*
 * Checks the index that lists what a backup holds, from single lines up to whole files. Entries
 * are formatted into lines of five fields and parsed back, names from an index are tested before
 * they may serve as paths, and host names are escaped so that they fit in a field. The file tests
 * save and load through Windows paths in a hand-made prefix, while helpers read and write the same
 * files as raw bytes on the host. Saving reports failure by an exception, but loading answers it
 * with an empty list.
 */
#include "catalog/backup_index.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"

namespace {

namespace fs = std::filesystem;

using catalog::IndexEntry;

// The separator goes before each field but the first, so five fields give four separators and an
// empty field still keeps its place between two of them.
std::string Line(std::initializer_list<const char*> fields) {
    std::string line;
    bool first = true;
    for (const char* field : fields) {
        if (!first)
            line += '\x03';
        line += field;
        first = false;
    }
    return line;
}

// The literals are split after \x03 wherever a hex digit follows, because a hex escape takes in
// all the digits after it: "\x03" and "16" written as one literal would be a single oversized
// character.
TEST(BackupIndex, LinesAlwaysCarryFourSeparators) {
    const struct {
        IndexEntry entry;
        std::string line;
    } cases[] = {
        {{"0_0.dbx", "Inbox.dbx", "{ID-1}", "0", "Main Identity"},
         "0_0.dbx\x03Inbox.dbx\x03{ID-1}\x03"
         "0\x03Main Identity"},
        {{"1.acc", "HKEY_CURRENT_USER\\Software\\Accounts", "{ID-2}", "1", ""},
         "1.acc\x03HKEY_CURRENT_USER\\Software\\Accounts\x03{ID-2}\x03"
         "1\x03"},
        {{"ab.wab", "C:\\users\\anna\\Address Book\\anna.wab", "", "", ""},
         "ab.wab\x03"
         "C:\\users\\anna\\Address Book\\anna.wab\x03\x03\x03"},
        {{"#.fav", "", "16", "", ""},
         "#.fav\x03\x03"
         "16\x03\x03"},
        {{"3.doc", "Letters\\\xd0\x9f\xd0\xb8\xd1\x81\xd1\x8c\xd0\xbc\xd0\xbe.txt", "33", "", ""},
         "3.doc\x03Letters\\\xd0\x9f\xd0\xb8\xd1\x81\xd1\x8c\xd0\xbc\xd0\xbe.txt\x03"
         "33\x03\x03"},
        {{}, "\x03\x03\x03\x03"},
        // Bytes that would break the line structure are written as '_'.
        {{"0.acc",
          "a\x03"
          "b",
          "{I\rD}", "0",
          "Anna\r\nEvil\x03"
          "x"},
         "0.acc\x03"
         "a_b\x03{I_D}\x03"
         "0\x03"
         "Anna__Evil_x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog::FormatIndexLine(c.entry), c.line);
        // The way back is compared as a line and not field by field, since a replaced byte cannot
        // be restored: "a\x03b" is written as "a_b" and reads back as "a_b". What has to hold is
        // that formatting the parsed entry gives the same line again.
        const IndexEntry back = catalog::ParseIndexLine(c.line);
        EXPECT_EQ(catalog::FormatIndexLine(back), c.line);
    }
}

// In the seven-field case UserName is "Bob" and not "Bob\x03extra\x03more". The case with a NUL
// gives its length of 5 because a plain literal would end at the NUL, and it expects both the NUL
// and the carriage return to be kept.
TEST(BackupIndex, ReaderTakesFieldsByPositionKeepingEmptyOnes) {
    const struct {
        std::string line;
        IndexEntry fields;
    } cases[] = {
        {Line({"0.set", "HKEY_CURRENT_USER\\x", "{ID}", "0", "Anna"}),
         {"0.set", "HKEY_CURRENT_USER\\x", "{ID}", "0", "Anna"}},
        {Line({"#.doc", "", "16", "", ""}), {"#.doc", "", "16", "", ""}},
        {Line({"", "", "", "", "Anna"}), {"", "", "", "", "Anna"}},
        // Fewer fields: the missing ones are empty.
        {"", {}},
        {"0_0.dbx", {"0_0.dbx", "", "", "", ""}},
        {Line({"0_0.dbx", "Inbox.dbx", "{ID}"}), {"0_0.dbx", "Inbox.dbx", "{ID}", "", ""}},
        {"\x03", {"", "", "", "", ""}},
        // More fields: the fifth ends at the next separator, the rest is dropped.
        {Line({"1.sig", "k", "{ID}", "1", "Bob", "extra", "more"}), {"1.sig", "k", "{ID}", "1", "Bob"}},
        {Line({"1.sig", "k", "{ID}", "1", "", ""}), {"1.sig", "k", "{ID}", "1", ""}},
        // Bytes the writer never makes stay where they are.
        {std::string("a\0b\x03\r", 5), {std::string("a\0b", 3), "\r", "", "", ""}},
    };
    for (const auto& c : cases) {
        const IndexEntry fields = catalog::ParseIndexLine(c.line);
        EXPECT_EQ(fields.StagedName, c.fields.StagedName);
        EXPECT_EQ(fields.Origin, c.fields.Origin);
        EXPECT_EQ(fields.IdOrAttr, c.fields.IdOrAttr);
        EXPECT_EQ(fields.IdentityNumber, c.fields.IdentityNumber);
        EXPECT_EQ(fields.UserName, c.fields.UserName);
    }
}

// A colon starts an escape of two hex digits, and the path is judged by what the escape stands
// for. ":5C" gives a backslash, which a host name may hold, but ":2F" gives a slash, ":00" a NUL
// and ":2E:2E" the name "..", which are refused. "C:x" and "file.txt:stream" fail because no hex
// digits follow the colon. The empty text passes as a path but not as a staged name.
TEST(BackupIndex, NamesFromAnIndexAreCheckedBeforeTheyBecomePaths) {
    const struct {
        std::string text;
        bool flatStagedName;
        bool containedPath;
    } cases[] = {
        {"0_0.dbx", true, true},
        {"#.doc", true, true},
        {"Letters\\2007\\note.txt", false, true},
        {"", false, true},
        {"a b\\c d", false, true},
        {"..", false, false},
        {".", false, false},
        {"..\\..\\windows\\win.ini", false, false},
        {"Letters\\..\\..\\x", false, false},
        {"Letters\\.\\x", false, false},
        {"\\x", false, false},
        {"x\\", false, false},
        {"x\\\\y", false, false},
        {"x/../../y", false, false},
        {"C:\\windows", false, false},
        {"C:x", false, false},
        {"file.txt:stream", false, false},
        {"\\\\server\\share", false, false},
        {std::string("a\0b", 3), false, false},
        {"a\tb", false, true},  // earlier indexes wrote control bytes as they were
        {"a:5Cb\\c", false, true},
        {"a:2Fb", false, false},
        {"a:00b", false, false},
        {":2E:2E\\x", false, false},
        {"x\\:2E", false, false},
        {"a:", false, false},
        {"a:4", false, false},
        {"a:4g", false, false},
        {"a:3a", false, true},
        {"...", true, true},
        {"..x", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog::IsFlatStagedName(c.text), c.flatStagedName) << c.text;
        EXPECT_EQ(catalog::IsContainedRelativePath(c.text), c.containedPath) << c.text;
    }
}

// Control bytes, the colon, the backslash and bytes that are not valid UTF-8 become a colon and
// two upper-case hex digits. In "latin1 \xe9t\xe9" the byte E9 would open a three-byte sequence,
// but "t" cannot continue it, so both E9 bytes are escaped, while the valid pair C3 BC stays.
// Overlong forms and surrogates count as invalid and are escaped byte by byte.
TEST(BackupIndex, EveryHostNameSurvivesItsEscapeAndAPath) {
    const struct {
        std::string name;
        std::string escaped;
    } cases[] = {
        {"Letters", "Letters"},
        {"a b.txt", "a b.txt"},
        {"colon:star*q?.txt", "colon:3Astar*q?.txt"},
        {"<\"pipe|quote\">", "<\"pipe|quote\">"},
        {"tab\tname", "tab:09name"},
        {"new\nline\r", "new:0Aline:0D"},
        {"sep\x03"
         "arator\x7f",
         "sep:03arator:7F"},
        {"back\\slash.txt", "back:5Cslash.txt"},
        {"100%.txt", "100%.txt"},
        {"Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x93\x81",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x93\x81"},
        {"latin1 \xe9t\xe9", "latin1 :E9t:E9"},
        {"overlong \xc0\xaf", "overlong :C0:AF"},
        {"surrogate \xed\xa0\x80", "surrogate :ED:A0:80"},
        {"cut \xe2\x82", "cut :E2:82"},
        {"...", "..."},
        {" ", " "},
    };
    for (const auto& c : cases) {
        const std::string escaped = catalog::EscapeIndexName(c.name);
        EXPECT_EQ(escaped, c.escaped) << c.name;
        // The escaped name stays on its line and in its field.
        EXPECT_EQ(escaped.find_first_of("\r\n\x03\\"), std::string::npos) << c.name;
        // The escaped name stands both in the middle and at the end of the path, so it is split
        // off once before a separator and once at the end of the text. The split also undoes the
        // escape, which is why the host name is expected back.
        const std::string path = "Folder\\" + escaped + "\\" + escaped;
        const auto names = catalog::SplitRelativePath(path);
        ASSERT_TRUE(names) << path;
        EXPECT_EQ(*names, (std::vector<std::string>{"Folder", c.name, c.name}));
        // The index line keeps the path in its escaped form. The formatter finds no byte to
        // replace with '_', because the escape has already removed those that would break the
        // line.
        EXPECT_EQ(catalog::ParseIndexLine(catalog::FormatIndexLine({"0.doc", path, "32", "", ""})).Origin, path);
    }
    // An empty path is a valid path of no names, which differs from the result without a value
    // that stands for a refused path.
    EXPECT_EQ(catalog::SplitRelativePath(""), std::vector<std::string>{});
}

// A link is marked by ".link" between its number and its extension. The match is exact:
// "7.LINK.doc" differs in case, "7.linked.doc" has a longer word and "#.link.doc" has no number,
// so none of them is a link.
TEST(BackupIndex, LinksAreToldByTheirStagedName) {
    EXPECT_EQ(catalog::LinkStagedName(7, ".doc"), "7.link.doc");
    // Only the last extension counts, so a link yields the same ".fav" as an item staged without
    // the mark.
    EXPECT_EQ(catalog::StagedNameExtension(catalog::LinkStagedName(7, ".fav")), ".fav");
    for (const char* name : {"7.link.doc", "0.link.fav"})
        EXPECT_TRUE(catalog::IsLinkStagedName(name)) << name;
    for (const char* name :
         {"7.doc", "7.LINK.doc", "#.doc", "#.link.doc", "link.doc", "7.linked.doc", "0_0.dbx", "ab.wab"})
        EXPECT_FALSE(catalog::IsLinkStagedName(name)) << name;
}

// "a.b.fav" gives ".fav", a name without a point gives the empty string, and "x." gives the point
// alone. Case is kept, as ".SE4" shows.
TEST(BackupIndex, ExtensionIsTheTextFromTheLastPoint) {
    const std::pair<const char*, const char*> cases[] = {
        {"0_12.dbx", ".dbx"}, {"#.doc", ".doc"},   {"1.SE4", ".SE4"}, {"ab.wab", ".wab"},
        {"index", ""},        {"a.b.fav", ".fav"}, {"x.", "."},
    };
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(catalog::StagedNameExtension(name), ext) << name;
}

class IndexFile : public ::testing::Test {
protected:
    // Only the Staging folder is made, so a path below any other new folder, such as C:\Missing,
    // has nowhere to go.
    void SetUp() override {
        root_ = prefix_.Root();
        fs::create_directories(root_ / "drive_c" / "Staging");
    }

    // Binary mode keeps carriage returns as they are, since the tests compare exact bytes. A file
    // that cannot be opened reads as the empty string.
    std::string HostBytes(const char* relative) const {
        std::ifstream file(root_ / "drive_c" / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the caller loads it.
    void WriteHostBytes(const char* relative, const std::string& bytes) const {
        std::ofstream(root_ / "drive_c" / relative, std::ios::binary) << bytes;
    }

    testsupport::HandMadePrefix prefix_;
    fs::path root_;
};

TEST_F(IndexFile, EveryLineEndsWithCarriageReturnLineFeed) {
    const std::vector<std::string> lines = {
        catalog::FormatIndexLine({"0.acc", "HKEY_CURRENT_USER\\A", "{ID}", "0", "Anna"}),
        catalog::FormatIndexLine({"#.doc", "", "16", "", ""}),
    };
    catalog::SaveIndexFile("C:\\Staging\\index.txt", lines);
    EXPECT_EQ(HostBytes("Staging/index.txt"),
              "0.acc\x03HKEY_CURRENT_USER\\A\x03{ID}\x03"
              "0\x03"
              "Anna\r\n#.doc\x03\x03"
              "16\x03\x03\r\n");
    // The path is spelled in other case than the one it was saved under, so the load has to find
    // the host file without regard to case.
    EXPECT_EQ(catalog::LoadIndexFile("c:\\staging\\INDEX.TXT"), lines);

    // Saving no lines cuts the existing file to zero bytes, so nothing of the two earlier lines
    // survives and no stray line end is written.
    catalog::SaveIndexFile("C:\\Staging\\index.txt", {});
    EXPECT_EQ(HostBytes("Staging/index.txt"), "");
    EXPECT_TRUE(catalog::LoadIndexFile("C:\\Staging\\index.txt").empty());
}

// The three paths fail for different reasons: the folder is missing, the path names a folder, and
// the path has no drive.
TEST_F(IndexFile, AFileThatCannotBeWrittenIsAnError) {
    EXPECT_THROW(catalog::SaveIndexFile("C:\\Missing\\index.txt", {"x"}), std::runtime_error);
    EXPECT_THROW(catalog::SaveIndexFile("C:\\Staging", {"x"}), std::runtime_error);
    EXPECT_THROW(catalog::SaveIndexFile("index.txt", {"x"}), std::runtime_error);
}

// A line end closes a line, and text after the last one still counts as a line, but an empty rest
// does not. In "a\r\r\n" the first carriage return ends "a" and the pair after it ends an empty
// line, which gives two lines.
TEST_F(IndexFile, ReaderSplitsAtEveryKindOfLineEnd) {
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
        {"\r\n", {""}},
        {"\n\n", {"", ""}},
        {"a\r\r\n", {"a", ""}},
        {"", {}},
        {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
    };
    for (const auto& c : cases) {
        WriteHostBytes("Staging/index.txt", c.bytes);
        EXPECT_EQ(catalog::LoadIndexFile("C:\\Staging\\index.txt"), c.lines);
    }
}

// A missing file, a folder and a path without a drive all load as no lines, so a caller cannot
// tell them from an empty index.
TEST_F(IndexFile, AMissingOrUnreadableIndexHasNoLines) {
    EXPECT_TRUE(catalog::LoadIndexFile("C:\\Staging\\absent.txt").empty());
    EXPECT_TRUE(catalog::LoadIndexFile("C:\\Staging").empty());
    EXPECT_TRUE(catalog::LoadIndexFile("relative\\index.txt").empty());
}

}  // namespace
