/*
 * Checks what a save leaves alone, and when a save happens at all. The fixture writes a user hive
 * of four hand-made sections before each test, so a result can be compared with the exact original
 * text. Tests change one key or none and then compare the file; several also compare inode
 * numbers, because a save puts a new file in place of the old one. Registry objects on the same
 * prefix share pending changes, so the scopes in these tests decide when the file is written.
 */
#include "platform/registry/registry.h"
#include "platform/wine_prefix.h"
#include "support/hive_header.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <regex>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;
using namespace std::string_literals;

// Tells a replaced file from an untouched one even when the text is equal. If `stat` fails, the
// zeroed struct makes the result 0.
ino_t InodeOf(const std::filesystem::path& file) {
    struct stat status {};
    stat(file.c_str(), &status);
    return status.st_ino;
}

// The added newline is the blank line between the header and the first section.
const std::string header = testsupport::HiveHeader(testsupport::Hive::User) + "\n";
const std::string sectionA =
    "[Software\\\\A] 1700000000\n"
    "#time=1d9f0a1b2c3d4e5\n"
    "\"x\"=\"1\"\n"
    "\n";
// The `#link` line and the folded hex are here to show that text the tests never touch comes back
// byte for byte.
const std::string sectionLink =
    "[Software\\\\A\\\\Link] 1700000001\n"
    "#time=1d9f0a1b2c3d4e6\n"
    "#link\n"
    "\"SymbolicLinkValue\"=hex(6):5c,00,52,00,65,00,67,00,69,00,73,00,74,00,72,00,79,\\\n"
    "  00,5c,00\n"
    "\n";
const std::string sectionB =
    "[Software\\\\B] 1700000002\n"
    "#time=1d9f0a1b2c3d4e7\n"
    "#class=\"\\x41a\\x43b\"\n"
    "\"keep\"=dword:00000001\n"
    "\"zz\"=hex:00,01\n"
    "\n";
// The last section has no blank line after it, unlike the others; a key added behind it needs one
// put in first.
const std::string sectionC =
    "[Software\\\\C\\\\\\x41a] 1700000003\n"
    "#time=1d9f0a1b2c3d4e8\n"
    "\"name\"=\"value\"\n";

class RegistryPreserve : public ::testing::Test {
protected:
    // Runs after the members below are built, so the folder and the prefix already exist.
    void SetUp() override { WriteFile(prefix.UserHive(), header + sectionA + sectionLink + sectionB + sectionC); }

    testsupport::TemporaryFolder folder;
    platform::WinePrefix prefix{folder.Path()};
};

// Three cases in one save: `B` gets a value, `Ab` is created, and `C\К` is opened by a writer but
// only read, which must not count as a change.
TEST_F(RegistryPreserve, UntouchedKeysKeepTheirTextAndChangedKeysGetWinesForm) {
    auto before = std::chrono::system_clock::now();
    {
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("software\\b", false));
        registry.WriteString("new", "v");
        ASSERT_TRUE(registry.OpenKey("Software\\Ab", true));
        ASSERT_TRUE(registry.OpenKey("Software\\C\\К", false));
        EXPECT_EQ(registry.ReadString("name"), "value");
    }
    auto after = std::chrono::system_clock::now();
    std::string text = ReadFile(prefix.UserHive());

    std::smatch stamp;
    ASSERT_TRUE(std::regex_search(text, stamp, std::regex(R"(\[Software\\\\B\] (\d+)\n#time=([0-9a-f]+)\n)")));
    long long seconds = std::stoll(stamp[1]);
    // Both clock readings are cut to whole seconds like the stamp itself, so a save within the
    // same second still passes.
    EXPECT_GE(seconds, std::chrono::duration_cast<std::chrono::seconds>(before.time_since_epoch()).count());
    EXPECT_LE(seconds, std::chrono::duration_cast<std::chrono::seconds>(after.time_since_epoch()).count());
    // `#time` counts 100-nanosecond steps since 1601 in hex, while the key line has Unix seconds.
    // For 1700000000 the count would be 133444736000000000: divided by 10000000 that is
    // 13344473600, and taking off 11644473600 gives the seconds back.
    EXPECT_EQ(std::stoull(stamp[2].str(), nullptr, 16) / 10000000 - 11644473600ULL,
              static_cast<unsigned long long>(seconds));

    // Blanks the stamps of the two changed keys only; those of the other sections are still
    // compared digit for digit.
    std::string normalized = std::regex_replace(text, std::regex(R"((\[Software\\\\(Ab|B)\]) \d+\n#time=[0-9a-f]+\n)"),
                                                "$1 STAMP\n#time=TIME\n");
    // The new key lands where Wine would put it: after A's subtree, before B.
    EXPECT_EQ(normalized, header + sectionA + sectionLink +
                              "[Software\\\\Ab] STAMP\n#time=TIME\n"
                              "\n"
                              "[Software\\\\B] STAMP\n#time=TIME\n#class=\"\\x41a\\x43b\"\n"
                              "\"keep\"=dword:00000001\n\"new\"=\"v\"\n\"zz\"=hex:00,01\n"
                              "\n" +
                              sectionC);
}

TEST_F(RegistryPreserve, ANewKeyAfterTheLastOneIsSeparatedByABlankLine) {
    {
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("Software\\D", true));
    }
    std::string text = ReadFile(prefix.UserHive());
    ASSERT_TRUE(text.starts_with(header + sectionA + sectionLink + sectionB + sectionC + "\n[Software\\\\D] ")) << text;
    EXPECT_TRUE(text.ends_with("\n"));
}

TEST_F(RegistryPreserve, TheRootsOwnValuesAreReadKeptAndWrittenInTheirEmptyNamedSection) {
    // What `reg add HKCU /v X` leaves: the root's values under "[]", first.
    const std::string rootSection =
        "[] 1700000010\n"
        "#time=1d9f0a1b2c3d4f0\n"
        "\"X\"=\"1\"\n"
        "\n";
    WriteFile(prefix.UserHive(), header + rootSection + sectionA + sectionLink + sectionB + sectionC);
    {
        TRegistry registry(prefix);
        // An empty path opens the root itself.
        ASSERT_TRUE(registry.OpenKey("", false));
        EXPECT_EQ(registry.GetValueNames(), std::vector<std::string>{"X"});
        EXPECT_EQ(registry.ReadString("x"), "1");
        // The file has no `[Software]` line; the key exists because longer paths pass through it.
        EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>{"Software"});
        ASSERT_TRUE(registry.OpenKey("Software\\A", false));
        // Changes another key first, to show that the root's section is then copied unchanged; the
        // next block changes the root itself.
        registry.WriteString("x", "2");
    }
    std::string text = ReadFile(prefix.UserHive());
    EXPECT_TRUE(text.starts_with(header + rootSection + "[Software\\\\A] ")) << text;
    {
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("", false));
        registry.WriteString("Y", "3");
    }
    text = ReadFile(prefix.UserHive());
    ASSERT_TRUE(text.starts_with(header + "[] ")) << text;
    // The new value joins the existing section, and the blank line before the next key is kept.
    EXPECT_NE(text.find("\n\"X\"=\"1\"\n\"Y\"=\"3\"\n\n[Software\\\\A] "), std::string::npos) << text;
}

TEST_F(RegistryPreserve, AHiveOfOnlyARootSectionIsRead) {
    // Wine saves an empty hive as its root.
    const std::string emptyHive = header + "[] 1700000010\n#time=1d9f0a1b2c3d4f0\n";
    WriteFile(prefix.UserHive(), emptyHive);
    {
        TRegistry registry(prefix);
        EXPECT_FALSE(registry.KeyExists("Software"));
        ASSERT_TRUE(registry.OpenKey("Software", true));
    }
    std::string text = ReadFile(prefix.UserHive());
    // The root's stamp is unchanged too: adding a subkey does not count as a change to the root.
    EXPECT_TRUE(text.starts_with(emptyHive + "\n[Software] ")) << text;
}

// Covers a create request for an existing key, equal data under the same name and in another case,
// and deleting a missing value. None of them may mark the hive as changed, so neither Flush nor
// the end of the scope replaces the file.
TEST_F(RegistryPreserve, WritesThatChangeNothingLeaveTheFileAlone) {
    ino_t original = InodeOf(prefix.UserHive());
    {
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("Software\\A", true));
        registry.WriteString("x", "1");
        registry.WriteValue("X", platform::registry::REG_SZ, "1\0"s);
        EXPECT_FALSE(registry.DeleteValue("absent"));
        registry.Flush();
    }
    EXPECT_EQ(InodeOf(prefix.UserHive()), original);
    EXPECT_EQ(ReadFile(prefix.UserHive()), header + sectionA + sectionLink + sectionB + sectionC);
}

TEST_F(RegistryPreserve, SavesThroughATemporaryFileRenamedOverKeepingTheMode) {
    // The replacement is a new file, so the mode has to be carried over to it.
    chmod(prefix.UserHive().c_str(), 0640);
    ino_t original = InodeOf(prefix.UserHive());
    TRegistry registry(prefix);
    ASSERT_TRUE(registry.OpenKey("Software\\A", false));
    registry.WriteString("x", "2");
    registry.Flush();

    EXPECT_NE(InodeOf(prefix.UserHive()), original);
    struct stat status {};
    stat(prefix.UserHive().c_str(), &status);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // No temporary file stays behind, and the machine hive, which was never used, is not created.
    EXPECT_EQ(names, std::vector<std::string>{"user.reg"});
}

TEST_F(RegistryPreserve, ManyWritesAreSavedOnceWhenTheLastWriterGoes) {
    ino_t original = InodeOf(prefix.UserHive());
    // Held by pointer so the test can end this writer at a chosen moment, after `second` has gone.
    auto first = std::make_unique<TRegistry>(prefix);
    {
        TRegistry second(prefix);
        for (int index = 0; index < 300; ++index) {
            ASSERT_TRUE(second.OpenKey("Software\\Many\\Key" + std::to_string(index), true));
            second.WriteString("v", std::to_string(index));
        }
        ASSERT_TRUE(first->OpenKey("Software\\A", false));
        first->WriteString("x", "changed");
        // Over 300 pending changes have not triggered a save while writers are alive.
        EXPECT_EQ(InodeOf(prefix.UserHive()), original);
    }
    // `first` still holds unsaved writes of its own: nothing is saved yet, and
    // readers meanwhile see the pending state.
    EXPECT_EQ(InodeOf(prefix.UserHive()), original);
    {
        TRegistry reader(prefix, platform::registry::KEY_READ);
        ASSERT_TRUE(reader.OpenKey("Software\\Many\\Key299", false));
        EXPECT_EQ(reader.ReadString("v"), "299");
    }
    // The last writer goes here, and its end saves the changes of both objects.
    first.reset();
    EXPECT_NE(InodeOf(prefix.UserHive()), original);
    std::string text = ReadFile(prefix.UserHive());
    EXPECT_NE(text.find("[Software\\\\Many\\\\Key299] "), std::string::npos);
    EXPECT_NE(text.find("\"x\"=\"changed\""), std::string::npos);
}

TEST_F(RegistryPreserve, AFileChangedByAnotherProgramIsReadAgainAndNeverOverwritten) {
    {
        TRegistry reader(prefix, platform::registry::KEY_READ);
        ASSERT_TRUE(reader.OpenKey("Software\\A", false));
        EXPECT_EQ(reader.ReadString("x"), "1");
    }
    std::string changedByOthers = header + "[Software\\\\A] 1700000009\n\"x\"=\"theirs\"\n";
    // Written beside the hive so the rename stays within one file system and swaps the file in one
    // step, as another program's save would.
    std::filesystem::path replacement = folder.Path() / "replacement";
    WriteFile(replacement, changedByOthers);
    std::filesystem::rename(replacement, prefix.UserHive());
    {
        TRegistry reader(prefix, platform::registry::KEY_READ);
        ASSERT_TRUE(reader.OpenKey("Software\\A", false));
        EXPECT_EQ(reader.ReadString("x"), "theirs");
    }

    TRegistry writer(prefix);
    ASSERT_TRUE(writer.OpenKey("Software\\A", false));
    writer.WriteString("x", "ours");
    // The file changes again while `ours` is pending. Saving would now discard the other program's
    // text, so Flush has to throw and leave that text in place.
    std::string changedAgain = header + "[Software\\\\A] 1700000010\n\"x\"=\"theirs again\"\n";
    WriteFile(replacement, changedAgain);
    std::filesystem::rename(replacement, prefix.UserHive());
    EXPECT_THROW(writer.Flush(), ERegistryError);
    EXPECT_EQ(ReadFile(prefix.UserHive()), changedAgain);
}

}  // namespace
