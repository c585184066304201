#include "platform/registry/registry.h"
#include "platform/wine_prefix.h"
#include "support/hive_header.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string hiveHeader = testsupport::HiveHeader(testsupport::Hive::User);

// Two names and whether Wine takes them as one (as Wine 8 showed them).
struct NamePair {
    std::string first;
    std::string second;
    bool same;
};

const std::vector<NamePair>& NamePairs() {
    static const std::vector<NamePair> pairs = {
        {"Name", "nAME", true},
        {"Ёлка", "ёЛКА", true},
        {"Ǆ", "ǆ", true},                     // U+01C4, U+01C6
        {"ᾈ", "ᾀ", true},                     // title case U+1F88 lowers to U+1F80
        {"Ω", "ω", true},                     // Greek capital omega
        {"Ａ", "ａ", true},                   // fullwidth
        {"ı", "I", false},                    // dotless i
        {"İ", "i", false},                    // I with dot
        {"ſ", "S", false},                    // long s
        {"µ", "μ", false},                    // micro sign, Greek mu
        {"ǅ", "ǆ", false},                    // title case U+01C5
        {"\u212a", "k", false},               // kelvin sign
        {"\u2126", "ω", false},               // ohm sign
        {"\u212b", "å", false},               // angstrom sign
        {"ẞ", "ß", false},                    // capital sharp s
        {"\U00010400", "\U00010428", false},  // Deseret: beyond UTF-16 units, never folded
    };
    return pairs;
}

class RegistryNames : public ::testing::Test {
protected:
    testsupport::TemporaryFolder folder;
    platform::WinePrefix prefix{folder.Path()};
};

TEST_F(RegistryNames, AreOneOrTwoExactlyAsWineTakesThem) {
    TRegistry registry(prefix);
    for (std::size_t row = 0; row < NamePairs().size(); ++row) {
        const NamePair& pair = NamePairs()[row];
        SCOPED_TRACE(pair.first + " / " + pair.second);
        std::string parent = "Software\\Pairs\\" + std::to_string(row) + "\\";
        ASSERT_TRUE(registry.OpenKey(parent + pair.first, true));
        registry.WriteString(pair.first, "first");
        registry.WriteString(pair.second, "second");
        if (pair.same)
            EXPECT_EQ(registry.GetValueNames(), std::vector<std::string>{pair.first});
        else
            EXPECT_EQ(registry.GetValueNames().size(), 2u);
        EXPECT_EQ(registry.ReadString(pair.first), pair.same ? "second" : "first");

        EXPECT_EQ(registry.KeyExists(parent + pair.second), pair.same);
        ASSERT_TRUE(registry.OpenKey(parent + pair.second, true));
        EXPECT_EQ(registry.CurrentPath(), parent + (pair.same ? pair.first : pair.second));
    }
}

TEST_F(RegistryNames, KeptApartInAFileWineWrote) {
    // Sibling keys and values that Wine keeps apart load as such; names Wine
    // takes as one are a key listed twice.
    for (const NamePair& pair : NamePairs()) {
        SCOPED_TRACE(pair.first + " / " + pair.second);
        testsupport::TemporaryFolder rowFolder;
        platform::WinePrefix rowPrefix(rowFolder.Path());
        WriteFile(rowPrefix.UserHive(), std::string(hiveHeader) + "\n[K\\\\" + pair.first + "] 1\n\"" + pair.first +
                                            "\"=\"1\"\n\"" + pair.second + "\"=\"2\"\n\n[K\\\\" + pair.second +
                                            "] 1\n");
        TRegistry registry(rowPrefix, platform::registry::KEY_READ);
        if (pair.same) {
            EXPECT_THROW(registry.KeyExists("K"), ERegistryError);
            continue;
        }
        ASSERT_TRUE(registry.OpenKey("K", false));
        EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{pair.first, pair.second}));
        ASSERT_TRUE(registry.OpenKey("K\\" + pair.first, false));
        EXPECT_EQ(registry.ReadString(pair.first), "1");
        EXPECT_EQ(registry.ReadString(pair.second), "2");
    }
}

TEST_F(RegistryNames, ANameTwiceInOneKeyIsOneValueWithTheLastData) {
    WriteFile(prefix.UserHive(), std::string(hiveHeader) + "\n[K] 1\n\"b\"=\"1\"\n\"A\"=\"2\"\n\"B\"=\"3\"\n");
    TRegistry registry(prefix);
    ASSERT_TRUE(registry.OpenKey("K", false));
    EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"b", "A"}));
    EXPECT_EQ(registry.ReadString("B"), "3");
    registry.WriteString("a", "4");
    registry.Flush();
    std::string text = ReadFile(prefix.UserHive());
    EXPECT_NE(text.find("\"b\"=\"3\"\n\"A\"=\"4\"\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\"B\""), std::string::npos) << text;
}

TEST_F(RegistryNames, EnumerateInWinesOrderOfLowerCaseUtf16Units) {
    // Each name sorts after the one before it in Wine's order, as Wine 8 saved
    // them; they are created here from last to first.
    const std::vector<std::string> ordered = {
        "",  "[b", "^c", "_d",  "`e", "A",  "ab",         "Alpha",  "I",   "zed", "µ",
        "ı", "ſ",  "μ",  "Жук", "Ё",  "ёж", "\U0001F600", "\uE000", "Ａb", "ｃ",
    };
    TRegistry registry(prefix);
    for (auto name = ordered.rbegin(); name != ordered.rend(); ++name) {
        if (!name->empty()) {
            ASSERT_TRUE(registry.OpenKey("Software\\Order\\" + *name, true));
        }
        ASSERT_TRUE(registry.OpenKey("Software\\Order", true));
        registry.WriteString(*name, "v");
    }
    EXPECT_EQ(registry.GetValueNames(), ordered);
    EXPECT_EQ(registry.GetKeyNames(), std::vector<std::string>(ordered.begin() + 1, ordered.end()));
}

}  // namespace
