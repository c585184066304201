/*
 * Checks that the program's own registry code, which works directly on the hive files of a real
 * Wine prefix, agrees with Wine in both directions: one side writes, the files change hands, and
 * the other side reads them back. The wineserver holds the registry in memory while it runs and
 * saves it to the files when it stops. The order of calls therefore matters: stop the server
 * before TRegistry touches the files, and Flush before the server starts again. One test breaks
 * that order on purpose to see the writes refused. The tests share a single prefix, so what one
 * leaves behind is there for those after it.
 */
#include "mailenv/registry_dump.h"
#include "platform/registry/name_comparison.h"
#include "platform/registry/registry.h"
#include "platform/registry/text_encoding.h"
#include "platform/wine_prefix.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using testsupport::ReadFile;
using namespace std::string_literals;
using namespace platform::registry;

// The digits are a least width, padded with zeros: 0x41 with 4 gives "0041". A longer number is
// not cut, and 16 characters are room enough for the 8 digits of a 32-bit value.
std::string HexNumber(unsigned number, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, number);
    return text;
}

// The unnamed stream closes at the end of the statement, so the text is in the file on return.
// Call it on a hive only while the server is stopped: a running one would not see the new text and
// could save over it.
void AppendToFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::app) << text;
}

// Takes both kinds of line end, since Wine's tools print "\r\n". Empty lines are kept, but a line
// break at the very end adds no empty last line.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Compares whole lines, indent included, so a value shown as 0x2ab does not pass for the wanted
// 0x2a.
bool HasLine(const std::string& text, const std::string& wanted) {
    for (const std::string& line : LinesOf(text))
        if (line == wanted)
            return true;
    return false;
}

// What `reg query /s` shows of a tree: the value lines of each key (without
// their indent) under the key's full name, in the order shown.
std::map<std::string, std::vector<std::string>> ShownTree(const std::string& shown) {
    std::map<std::string, std::vector<std::string>> tree;
    std::string key;
    for (const std::string& line : LinesOf(shown)) {
        // The lookup alone makes the entry, so a key without values still appears in the tree,
        // with an empty list. Value lines before the first key line are dropped.
        if (line.starts_with("HKEY_"))
            tree[key = line];
        else if (line.starts_with("    ") && !key.empty())
            tree[key].push_back(line.substr(4));
    }
    return tree;
}

// The subkeys `reg query /s` showed directly under `key`, in the order shown.
std::vector<std::string> ShownSubkeys(const std::string& shown, const std::string& key) {
    std::vector<std::string> names;
    // A direct subkey has no further backslash after the one that ends the parent's name. Under
    // "HKEY_CURRENT_USER\A", the line "HKEY_CURRENT_USER\A\B" gives "B", while
    // "HKEY_CURRENT_USER\A\B\C" is passed over.
    for (const std::string& line : LinesOf(shown))
        if (line.starts_with(key + "\\") && line.find('\\', key.size() + 1) == std::string::npos)
            names.push_back(line.substr(key.size() + 1));
    return names;
}

// Names that Wine orders or folds apart from the plain ASCII upper-case rule.
const std::vector<std::string> awkwardNames = {"_Flag", "[Bracket", "^Caret", "`Tick",  "Ёлка",
                                               "ёж",    "ı",        "I",      "Account"};

// One prefix made by Wine for the whole binary: booting takes tens of seconds.
class RegistryWithWine : public ::testing::Test {
protected:
    // Without Wine the pointer stays null, which SetUp turns into a skip of each test.
    static void SetUpTestSuite() {
        if (testsupport::WinePrefixFixture::WineAvailable())
            wine = new testsupport::WinePrefixFixture();
    }
    // Also runs when no prefix was made; deleting a null pointer does nothing.
    static void TearDownTestSuite() {
        delete wine;
        wine = nullptr;
    }
    // A skip here keeps the test body from running, so the bodies use the pointer without checking
    // it.
    void SetUp() override {
        if (!wine)
            GTEST_SKIP() << "Wine is not installed";
    }

    // `reg query /s` as Wine shows the tree from the hive files as they are.
    static testsupport::CommandOutput QueryTree(const std::string& key) {
        // The server loads the hives as it starts, so the query shows what the files hold. Callers
        // must have flushed their own registry and stopped the server before this.
        wine->StartServer();
        testsupport::CommandOutput shown = wine->WineOnTerminal({"reg", "query", key, "/s"});
        wine->StopServer();
        return shown;
    }

    // Owned by the suite: made before its first test and deleted after its last.
    static testsupport::WinePrefixFixture* wine;
};

testsupport::WinePrefixFixture* RegistryWithWine::wine = nullptr;

// One value seen from both sides: the first three fields go to `reg add`, the last two are what
// ReadValue must return for it.
struct WineValue {
    std::string name;
    std::string wineType;
    std::string wineData;
    uint32_t type;
    std::string data;  // as the program reads it
};

TEST_F(RegistryWithWine, ReadsEveryTypeWineWrote) {
    // Texts come back as UTF-8 with their closing NULs, hence the s literals, which keep embedded
    // zeros. Numbers come back as little-endian bytes: 305419896 is 0x12345678, so 78 56 34 12.
    // REG_NONE is not treated as text, so "abc" stays in the two-byte units Wine stored, closing
    // NUL included.
    const std::vector<WineValue> values = {
        {"Имя", "REG_SZ", "Привет мир", REG_SZ, "Привет мир\0"s},
        {"quote\"back\\slash", "REG_SZ", "a \"b\" c\\d", REG_SZ, "a \"b\" c\\d\0"s},
        {"exp", "REG_EXPAND_SZ", "%USERPROFILE%\\x", REG_EXPAND_SZ, "%USERPROFILE%\\x\0"s},
        {"multi", "REG_MULTI_SZ", "a\\0bб\\0c", REG_MULTI_SZ, "a\0bб\0c\0\0"s},
        {"bin", "REG_BINARY", "00ff10", REG_BINARY, "\x00\xff\x10"s},
        {"dw", "REG_DWORD", "305419896", REG_DWORD, "\x78\x56\x34\x12"s},
        {"none", "REG_NONE", "abc", REG_NONE, "a\0b\0c\0\0\0"s},
        {"qw", "REG_QWORD", "12", 11, "\x0c\0\0\0\0\0\0\0"s},
        {"", "REG_SZ", "default", REG_SZ, "default\0"s},
    };
    const std::string key = "HKCU\\Software\\Written by Wine\\Кей";
    wine->StartServer();
    for (const WineValue& value : values) {
        const testsupport::CommandOutput added = wine->RegAdd(key, value.name, value.wineType, value.wineData);
        ASSERT_EQ(added.exitCode, 0) << value.name << ": " << added.text;
    }
    // Stopping the server makes it write the new values to the hive files, which is where
    // TRegistry looks for them.
    wine->StopServer();

    TRegistry registry(platform::WinePrefix(wine->Root()), KEY_READ);
    // The path is given in lower case, Cyrillic part included, and must still find the key.
    // CurrentPath then tells the spelling stored in the hive, not the one asked for.
    ASSERT_TRUE(registry.OpenKey("software\\written by wine\\кей", false));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Written by Wine\\Кей");
    for (const WineValue& value : values) {
        // 99 is none of the expected types, so a read that left the type unset would show up.
        uint32_t type = 99;
        std::string data;
        ASSERT_TRUE(registry.ReadValue(value.name, type, data)) << value.name;
        EXPECT_EQ(type, value.type) << value.name;
        EXPECT_EQ(data, value.data) << value.name;
    }
    // A second OpenKey starts again from the root key, not from the key opened before. This one
    // was made by Wine itself, not by the test.
    ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", false));
    EXPECT_FALSE(registry.GetValueNames().empty());
}

TEST_F(RegistryWithWine, WineSeesExactlyWhatWasWrittenAndKeepsEverythingElse) {
    wine->StartServer();
    // Both branches are exported before anything is written, to be compared line by line with the
    // exports taken at the end.
    std::string userBefore = wine->RegExport("HKCU");
    std::string machineBefore = wine->RegExport("HKLM\\Software");
    ASSERT_FALSE(userBefore.empty());
    ASSERT_FALSE(machineBefore.empty());
    wine->StopServer();

    {
        // The block ends the registry object's life before Wine starts again, and the Flush at its
        // end saves the writes while no server runs.
        TRegistry registry(platform::WinePrefix(wine->Root()));
        ASSERT_TRUE(registry.OpenKey("Software\\Written by us\\Ключ", true));
        // WriteValue takes the raw data, so the closing NULs are spelled out: one for a string, a
        // second one to end a REG_MULTI_SZ list. WriteString below takes the bare text.
        registry.WriteValue("Строка", REG_SZ, "Привет \"мир\" C:\\x\0"s);
        registry.WriteValue("exp", REG_EXPAND_SZ, "%WINDIR%\\y\0"s);
        registry.WriteValue("multi", REG_MULTI_SZ, "one\0двa\0\0"s);
        registry.WriteValue("bin", REG_BINARY, "\x01\xfe\x00"s);
        registry.WriteValue("dw", REG_DWORD, "\x2a\0\0\0"s);
        registry.WriteValue("", REG_SZ, "default\0"s);
        ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", false));
        registry.WriteString("Added by us", "yes");
        // From here on OpenKey looks in the machine's branch, so the one Flush below comes after
        // writes to both branches.
        registry.RootKey = HKEY_LOCAL_MACHINE;
        ASSERT_TRUE(registry.OpenKey("Software\\Written by us", true));
        registry.WriteValue("machine", REG_DWORD, "\x07\0\0\0"s);
        registry.Flush();
    }

    wine->StartServer();
    // reg query prints through the console code page, so the non-ASCII
    // values are checked in reg export's Unicode output instead.
    std::string shown = wine->RegQuery("HKCU\\Software\\Written by us\\Ключ").text;
    EXPECT_TRUE(HasLine(shown, "    exp    REG_EXPAND_SZ    %WINDIR%\\y")) << shown;
    EXPECT_TRUE(HasLine(shown, "    bin    REG_BINARY    01FE00")) << shown;
    EXPECT_TRUE(HasLine(shown, "    dw    REG_DWORD    0x2a")) << shown;
    // The value with the empty name is the key's default value, which `reg query` shows as
    // "(Default)".
    EXPECT_TRUE(HasLine(shown, "    (Default)    REG_SZ    default")) << shown;
    std::string exported = wine->RegExport("HKCU\\Software\\Written by us\\Ключ");
    EXPECT_TRUE(HasLine(exported, "[HKEY_CURRENT_USER\\Software\\Written by us\\Ключ]")) << exported;
    EXPECT_TRUE(HasLine(exported, R"("Строка"="Привет \"мир\" C:\\x")")) << exported;
    // The data is UTF-16, low byte first: 6f,00 is "o", 00,00 ends "one", 34,04 and 32,04 are the
    // two Cyrillic letters and 61,00 the Latin "a". Two more NUL units end the string and the
    // list.
    EXPECT_TRUE(HasLine(exported, R"("multi"=hex(7):6f,00,6e,00,65,00,00,00,34,04,32,04,61,00,00,00,00,00)"))
        << exported;
    std::string desktop = wine->RegQueryValue("HKCU\\Control Panel\\Desktop", "Added by us").text;
    EXPECT_TRUE(HasLine(desktop, "    Added by us    REG_SZ    yes")) << desktop;
    std::string machine = wine->RegQueryValue("HKLM\\Software\\Written by us", "machine").text;
    EXPECT_TRUE(HasLine(machine, "    machine    REG_DWORD    0x7")) << machine;

    // Everything Wine had before is still there, in the same order.
    for (const auto& [before, after] : {std::pair{userBefore, wine->RegExport("HKCU")},
                                        std::pair{machineBefore, wine->RegExport("HKLM\\Software")}}) {
        std::vector<std::string> afterLines = LinesOf(after);
        // Looks for the old lines as a subsequence of the new ones, and never steps back. With A,
        // B before and A, X, B after, the added X is skipped and B is found. With B, A after, the
        // search for A passes B, so B is reported lost. A changed line counts as lost too.
        std::size_t next = 0;
        for (const std::string& line : LinesOf(before)) {
            while (next < afterLines.size() && afterLines[next] != line)
                ++next;
            ASSERT_LT(next, afterLines.size()) << "lost: " << line;
            ++next;
        }
    }
    wine->StopServer();
}

TEST_F(RegistryWithWine, RefusesToWriteWhileThePrefixsWineserverRuns) {
    platform::WinePrefix prefix(wine->Root());
    // Makes sure that the registry below is opened while no server runs, so that the server's
    // start is the only thing that changes.
    wine->StopServer();
    {
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", false));
        // Written by the test before this one, in the same prefix; it is written back unchanged
        // below.
        std::string existing = registry.ReadString("Added by us");

        wine->StartServer();
        // Taken once the server is up, to show that the refused writes leave the file byte for
        // byte as it was.
        std::string whileRunning = ReadFile(prefix.UserHive());
        try {
            // The next line is reached only if nothing was thrown. The message is checked as well
            // as the type, because the user has to learn that Wine is the reason.
            registry.WriteString("While running", "lost?");
            ADD_FAILURE() << "the write was accepted";
        } catch (const ERegistryError& error) {
            EXPECT_NE(std::string(error.what()).find("Wine is running"), std::string::npos) << error.what();
        }
        // Opening with creation allowed is a write too when the key does not exist yet, so it is
        // refused in the same way.
        EXPECT_THROW(registry.OpenKey("Software\\Created while running", true), ERegistryError);
        // The refused value must not linger in memory either, where a later Flush would save it.
        EXPECT_FALSE(registry.ValueExists("While running"));
        EXPECT_NO_THROW(registry.WriteString("Added by us", existing));  // changes nothing
        EXPECT_EQ(ReadFile(prefix.UserHive()), whileRunning);

        // The refusal is not lasting: with the server gone, the same registry object takes writes
        // again.
        wine->StopServer();
        ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", false));
        registry.WriteString("After stop", "kept");
        registry.Flush();

        // This write is accepted because no server runs at that moment. The server starts only
        // before the Flush, so the check at the time of writing is not enough: Flush has to look
        // again and leave the file alone.
        registry.WriteString("Pending", "not saved under a running server");
        wine->StartServer();
        std::string saved = ReadFile(prefix.UserHive());
        EXPECT_THROW(registry.Flush(), ERegistryError);
        EXPECT_EQ(ReadFile(prefix.UserHive()), saved);
        wine->StopServer();
    }
    wine->StartServer();
    std::string desktop = wine->RegQuery("HKCU\\Control Panel\\Desktop").text;
    EXPECT_TRUE(HasLine(desktop, "    After stop    REG_SZ    kept")) << desktop;
    EXPECT_EQ(desktop.find("While running"), std::string::npos) << desktop;
    wine->StopServer();
}

TEST_F(RegistryWithWine, FoldsAndOrdersEveryUtf16UnitAsWineDoes) {
    // Every unit but NUL as a value name, one line each, in rising order.
    // Wine takes the names it sees as one as one value (the first spelling
    // with the last data) and saves the values in its own order.
    platform::WinePrefix prefix(wine->Root());
    wine->StopServer();
    // Text as it stands in the hive file, where a backslash in a key name is doubled; the C++
    // literal doubles each of them once more.
    std::string section = "\n[Software\\\\Every unit] 1700000000\n";
    // Each unit's number is also its data: 0x42 gives the line "\x0042"=dword:00000042. When Wine
    // merges several names into one value, the data tells which unit was loaded last. The range
    // also takes in the surrogates D800 to DFFF, each standing alone.
    for (unsigned unit = 1; unit <= 0xFFFF; ++unit)
        section += "\"\\x" + HexNumber(unit, 4) + "\"=dword:" + HexNumber(unit, 8) + "\n";
    AppendToFile(prefix.UserHive(), section);
    wine->StartServer();
    // A change is needed for the server to save the hive when it stops. It goes to a key of its
    // own, so the values under test are written back as Wine loaded them.
    ASSERT_EQ(wine->RegAdd("HKCU\\Software\\Every unit saved", "", "REG_SZ", "1").exitCode, 0);
    wine->StopServer();

    // Folded name -> the first name and the last unit we take as that name.
    std::map<std::string, std::pair<std::string, unsigned>> expected;
    for (unsigned unit = 1; unit <= 0xFFFF; ++unit) {
        std::string name = platform::registry::Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(unit)));
        // try_emplace keeps the first spelling and leaves an existing entry alone, while the
        // assignment behind it always moves the last unit on. "B" (0x42) makes the entry with
        // 0x42, and "b" (0x62), which folds to the same name, changes only the number to 0x62.
        expected.try_emplace(platform::registry::WineFoldedName(name), name, 0).first->second.second = unit;
    }
    TRegistry registry(prefix, KEY_READ);
    ASSERT_TRUE(registry.OpenKey("Software\\Every unit", false));
    std::vector<std::string> names = registry.GetValueNames();
    EXPECT_EQ(names.size(), expected.size());
    // Gathered into one text and cut off after about 2000 characters, so that a fault in the
    // folding does not print tens of thousands of failures.
    std::string mismatches;
    for (std::size_t index = 0; index < names.size() && mismatches.size() < 2000; ++index) {
        std::u16string units = platform::registry::Utf8ToUtf16(names[index]);
        std::string shown = "U+" + HexNumber(units.empty() ? 0 : units.front(), 4);
        // Each name must come strictly after the one before it. A result of 0 fails as well, since
        // Wine would have merged two names that compare equal.
        if (index > 0 && platform::registry::CompareWineNames(names[index - 1], names[index]) >= 0)
            mismatches += shown + " is not after the name before it\n";
        uint32_t type = 0;
        std::string data;
        auto ours = expected.find(platform::registry::WineFoldedName(names[index]));
        // The size is checked here because the bytes are picked out by index below.
        if (!registry.ReadValue(names[index], type, data) || data.size() != 4 || ours == expected.end()) {
            mismatches += shown + " cannot be read\n";
            continue;
        }
        // Two bytes are enough, since no unit is above 0xFFFF: 61 04 00 00 gives 0x61 | 0x04 << 8
        // = 0x0461. The casts keep bytes from 0x80 up from turning negative.
        unsigned last = static_cast<unsigned char>(data[0]) | static_cast<unsigned char>(data[1]) << 8;
        if (ours->second.first != names[index] || ours->second.second != last)
            mismatches += shown + " holds the data of U+" + HexNumber(last, 4) + "\n";
    }
    EXPECT_EQ(mismatches, "");

    // The prefix lives on for the other tests, so this very large key is taken out of its hive.
    wine->StartServer();
    wine->Wine({"reg", "delete", "HKCU\\Software\\Every unit", "/f"});
    wine->StopServer();
}

TEST_F(RegistryWithWine, NamesWeWriteAreReadByWineAsWrittenOneLineEach) {
    platform::WinePrefix prefix(wine->Root());
    wine->StopServer();
    std::vector<std::string> valueOrder;
    std::vector<std::string> keyOrder;
    {
        TRegistry registry(prefix);
        for (const std::string& name : awkwardNames) {
            // Each name is used twice, for a subkey and for a value beside it. Creating the subkey
            // creates the parent too, so the parent can then be opened without creation.
            ASSERT_TRUE(registry.OpenKey("Software\\Names by us\\" + name, true));
            registry.WriteString("", "key " + name);
            ASSERT_TRUE(registry.OpenKey("Software\\Names by us", false));
            registry.WriteString(name, "value " + name);
        }
        // The loop leaves the parent key open, so these are the names and the order our side gives
        // to its values and subkeys.
        valueOrder = registry.GetValueNames();
        keyOrder = registry.GetKeyNames();
        registry.Flush();
    }

    const std::string key = "HKEY_CURRENT_USER\\Software\\Names by us";
    const testsupport::CommandOutput shown = QueryTree(key);
    ASSERT_EQ(shown.exitCode, 0) << shown.text;
    // Not const, because the lookups below use []: a key that Wine does not show gives an empty
    // list and fails the comparison.
    auto tree = ShownTree(shown.text);
    std::vector<std::string> expectedLines;
    for (const std::string& name : valueOrder)
        expectedLines.push_back(name + "    REG_SZ    value " + name);
    // Wine lists what it loaded in its own order: ours was the same.
    EXPECT_EQ(tree[key], expectedLines) << shown.text;
    EXPECT_EQ(ShownSubkeys(shown.text, key), keyOrder) << shown.text;
    // No two of the names may fold into one; "ı" and "I" in particular must stay two keys.
    EXPECT_EQ(keyOrder.size(), awkwardNames.size());
    for (const std::string& name : awkwardNames)
        EXPECT_EQ(tree[key + "\\" + name], std::vector<std::string>{"(Default)    REG_SZ    key " + name}) << name;
}

TEST_F(RegistryWithWine, NamesWineWroteAreChangedInPlace) {
    // What Wine wrote, and the spelling we then write it by.
    struct Rename {
        std::string wineName;
        std::string ourName;
        // Whether Wine takes the two spellings as one name. If so, our write must change Wine's
        // entry and keep Wine's spelling; if not, it must add a second entry and leave Wine's as
        // it was.
        bool same;
    };
    // The last pair guards against too much folding: Unicode's upper case of "ı" is "I", yet Wine
    // keeps the two names apart.
    const std::vector<Rename> renames = {
        {"_Flag", "_FLAG", true},
        {"Account", "Account", true},
        {"[Bracket", "[bracket", true},
        {"^Caret", "^CARET", true},
        {"`Tick", "`tick", true},
        {"Ёлка", "ЁЛКА", true},
        {"ёж", "ЁЖ", true},
        {"ı", "I", false},
    };
    const std::string key = "HKCU\\Software\\Names by Wine";
    wine->StartServer();
    for (const Rename& rename : renames) {
        ASSERT_EQ(wine->RegAdd(key, rename.wineName, "REG_SZ", "wine").exitCode, 0) << rename.wineName;
        ASSERT_EQ(wine->RegAdd(key + "\\" + rename.wineName, "v", "REG_SZ", "wine").exitCode, 0) << rename.wineName;
    }
    wine->StopServer();
    {
        TRegistry registry(platform::WinePrefix(wine->Root()));
        for (const Rename& rename : renames) {
            // Creation is allowed for each pair, so a wrong comparison would show as a second key
            // beside Wine's instead of as a failure to open.
            ASSERT_TRUE(registry.OpenKey("Software\\Names by Wine\\" + rename.ourName, true));
            registry.WriteString("v", "ours");
            ASSERT_TRUE(registry.OpenKey("Software\\Names by Wine", false));
            registry.WriteString(rename.ourName, "ours");
        }
        registry.Flush();
    }

    const std::string shownKey = "HKEY_CURRENT_USER\\Software\\Names by Wine";
    const testsupport::CommandOutput shown = QueryTree(shownKey);
    ASSERT_EQ(shown.exitCode, 0) << shown.text;
    auto tree = ShownTree(shown.text);
    std::vector<std::string> values = tree[shownKey];
    std::vector<std::string> subkeys = ShownSubkeys(shown.text, shownKey);
    for (const Rename& rename : renames) {
        SCOPED_TRACE(rename.wineName + " / " + rename.ourName);
        const std::vector<std::string> ours{"v    REG_SZ    ours"};
        const std::vector<std::string> wines{"v    REG_SZ    wine"};
        // Exactly one line may carry Wine's spelling: none means it was respelled or lost, two
        // that it was doubled. Its data tells whether our write reached it.
        EXPECT_EQ(std::count(values.begin(), values.end(),
                             rename.wineName + "    REG_SZ    " + (rename.same ? "ours" : "wine")),
                  1);
        EXPECT_EQ(std::count(subkeys.begin(), subkeys.end(), rename.wineName), 1);
        EXPECT_EQ(tree[shownKey + "\\" + rename.wineName], rename.same ? ours : wines);
        if (!rename.same) {
            EXPECT_EQ(std::count(values.begin(), values.end(), rename.ourName + "    REG_SZ    ours"), 1);
            EXPECT_EQ(tree[shownKey + "\\" + rename.ourName], ours);
        }
    }
    // Wine's 8 entries and the single "I" that we added make 9; a further one would be a duplicate
    // under another spelling.
    EXPECT_EQ(values.size(), renames.size() + 1) << shown.text;
    EXPECT_EQ(subkeys.size(), renames.size() + 1) << shown.text;
}

TEST_F(RegistryWithWine, AStringOfAnOddByteCountSurvivesADumpAndAnImport) {
    // Wine keeps such a value (a program gave it an odd size) as hex(1).
    platform::WinePrefix prefix(wine->Root());
    wine->StopServer();
    // Three bytes are one whole UTF-16 unit, "a", and half of another, so a passage through text
    // would lose or pad the last byte.
    AppendToFile(prefix.UserHive(), "\n[Software\\\\Odd\\\\Source] 1700000000\n\"Odd\"=hex(1):61,00,62\n");
    // The export and import below are given no prefix; they work in the current one.
    platform::SetCurrentPrefix(wine->Root());
    mailenv::ExportRegistryBranch("C:\\odd.dmp", "HKEY_CURRENT_USER\\Software\\Odd\\Source", true);
    // The copy goes to another key, so that what is found there can only have come through the
    // dump file.
    mailenv::ImportRegistryBranch("C:\\odd.dmp", "", "", "Software\\Odd\\Copy");

    // Wine loads the copy and saves it again as its own.
    wine->StartServer();
    // As in the test of the units above, a change elsewhere makes the server save the hive on
    // stopping.
    ASSERT_EQ(wine->RegAdd("HKCU\\Software\\Odd\\Saved", "", "REG_SZ", "1").exitCode, 0);
    wine->StopServer();
    std::string text = ReadFile(prefix.UserHive());
    std::size_t start = text.find("\n[Software\\\\Odd\\\\Copy] ");
    ASSERT_NE(start, std::string::npos) << text;
    // Cuts out the copy's section up to the blank line after it, or to the end of the text if
    // there is none. Otherwise the same value in the source's section would satisfy the check.
    std::string copy = text.substr(start, text.find("\n\n", start + 1) - start);
    EXPECT_NE(copy.find("\n\"Odd\"=hex(1):61,00,62"), std::string::npos) << copy;
}

TEST_F(RegistryWithWine, TheRootsValuesWineWroteSurviveOurWrites) {
    wine->StartServer();
    ASSERT_EQ(wine->RegAdd("HKCU", "Root by Wine", "REG_SZ", "wine").exitCode, 0);
    wine->StopServer();
    platform::WinePrefix prefix(wine->Root());
    // Makes sure of the case under test: Wine saved the root's own values in a section with an
    // empty name.
    ASSERT_NE(ReadFile(prefix.UserHive()).find("\n[] "), std::string::npos);
    {
        TRegistry registry(prefix);
        // The empty path opens the root key itself, without creating anything.
        ASSERT_TRUE(registry.OpenKey("", false));
        EXPECT_EQ(registry.ReadString("Root by Wine"), "wine");
        registry.WriteString("Root by us", "ours");
        // A new key adds a section to the file, which must not push out or replace the one with
        // the empty name.
        ASSERT_TRUE(registry.OpenKey("Software\\Beside the root", true));
        registry.Flush();
    }
    wine->StartServer();
    std::string shown = wine->RegQuery("HKCU").text;
    EXPECT_TRUE(HasLine(shown, "    Root by Wine    REG_SZ    wine")) << shown;
    EXPECT_TRUE(HasLine(shown, "    Root by us    REG_SZ    ours")) << shown;
    EXPECT_EQ(wine->RegQuery("HKCU\\Software\\Beside the root").exitCode, 0);
    wine->StopServer();
}

}  // namespace
