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
        const IndexEntry back = catalog::ParseIndexLine(c.line);
        EXPECT_EQ(catalog::FormatIndexLine(back), c.line);
    }
}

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
        {"a\nb", false, false},
        {"...", true, true},
        {"..x", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalog::IsFlatStagedName(c.text), c.flatStagedName) << c.text;
        EXPECT_EQ(catalog::IsContainedRelativePath(c.text), c.containedPath) << c.text;
    }
}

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
    void SetUp() override {
        root_ = prefix_.Root();
        fs::create_directories(root_ / "drive_c" / "Staging");
    }

    std::string HostBytes(const char* relative) const {
        std::ifstream file(root_ / "drive_c" / relative, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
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
    EXPECT_EQ(catalog::LoadIndexFile("c:\\staging\\INDEX.TXT"), lines);

    catalog::SaveIndexFile("C:\\Staging\\index.txt", {});
    EXPECT_EQ(HostBytes("Staging/index.txt"), "");
    EXPECT_TRUE(catalog::LoadIndexFile("C:\\Staging\\index.txt").empty());
}

TEST_F(IndexFile, AFileThatCannotBeWrittenIsAnError) {
    EXPECT_THROW(catalog::SaveIndexFile("C:\\Missing\\index.txt", {"x"}), std::runtime_error);
    EXPECT_THROW(catalog::SaveIndexFile("C:\\Staging", {"x"}), std::runtime_error);
    EXPECT_THROW(catalog::SaveIndexFile("index.txt", {"x"}), std::runtime_error);
}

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

TEST_F(IndexFile, AMissingOrUnreadableIndexHasNoLines) {
    EXPECT_TRUE(catalog::LoadIndexFile("C:\\Staging\\absent.txt").empty());
    EXPECT_TRUE(catalog::LoadIndexFile("C:\\Staging").empty());
    EXPECT_TRUE(catalog::LoadIndexFile("relative\\index.txt").empty());
}

}  // namespace
