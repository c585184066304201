#include "platform/registry/registry.h"
#include "platform/wine_prefix.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using testsupport::ReadFile;
using namespace std::string_literals;

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool HasLine(const std::string& text, const std::string& wanted)
{
    for (const std::string& line : LinesOf(text))
        if (line == wanted)
            return true;
    return false;
}

// One prefix made by Wine for the whole binary: booting takes tens of seconds.
class RegistryWithWine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (testsupport::WinePrefixFixture::WineAvailable())
            wine = new testsupport::WinePrefixFixture();
    }
    static void TearDownTestSuite()
    {
        delete wine;
        wine = nullptr;
    }
    void SetUp() override
    {
        if (!wine)
            GTEST_SKIP() << "Wine is not installed";
    }

    static testsupport::WinePrefixFixture* wine;
};

testsupport::WinePrefixFixture* RegistryWithWine::wine = nullptr;

struct WineValue {
    std::string name;
    std::string wineType;
    std::string wineData;
    uint32_t type;
    std::string data;  // as the program reads it
};

TEST_F(RegistryWithWine, ReadsEveryTypeWineWrote)
{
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
    wine->StopServer();

    TRegistry registry(platform::WinePrefix(wine->Root()), KEY_READ);
    ASSERT_TRUE(registry.OpenKey("software\\written by wine\\кей", false));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Written by Wine\\Кей");
    for (const WineValue& value : values) {
        uint32_t type = 99;
        std::string data;
        ASSERT_TRUE(registry.ReadValue(value.name, type, data)) << value.name;
        EXPECT_EQ(type, value.type) << value.name;
        EXPECT_EQ(data, value.data) << value.name;
    }
    ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", false));
    EXPECT_FALSE(registry.GetValueNames().empty());
}

TEST_F(RegistryWithWine, WineSeesExactlyWhatWasWrittenAndKeepsEverythingElse)
{
    wine->StartServer();
    std::string userBefore = wine->RegExport("HKCU");
    std::string machineBefore = wine->RegExport("HKLM\\Software");
    ASSERT_FALSE(userBefore.empty());
    ASSERT_FALSE(machineBefore.empty());
    wine->StopServer();

    {
        TRegistry registry(platform::WinePrefix(wine->Root()));
        ASSERT_TRUE(registry.OpenKey("Software\\Written by us\\Ключ", true));
        registry.WriteValue("Строка", REG_SZ, "Привет \"мир\" C:\\x\0"s);
        registry.WriteValue("exp", REG_EXPAND_SZ, "%WINDIR%\\y\0"s);
        registry.WriteValue("multi", REG_MULTI_SZ, "one\0двa\0\0"s);
        registry.WriteValue("bin", REG_BINARY, "\x01\xfe\x00"s);
        registry.WriteValue("dw", REG_DWORD, "\x2a\0\0\0"s);
        registry.WriteValue("", REG_SZ, "default\0"s);
        ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", false));
        registry.WriteString("Added by us", "yes");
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
    EXPECT_TRUE(HasLine(shown, "    (Default)    REG_SZ    default")) << shown;
    std::string exported = wine->RegExport("HKCU\\Software\\Written by us\\Ключ");
    EXPECT_TRUE(HasLine(exported, "[HKEY_CURRENT_USER\\Software\\Written by us\\Ключ]")) << exported;
    EXPECT_TRUE(HasLine(exported, R"("Строка"="Привет \"мир\" C:\\x")")) << exported;
    EXPECT_TRUE(HasLine(exported, R"("multi"=hex(7):6f,00,6e,00,65,00,00,00,34,04,32,04,61,00,00,00,00,00)")) << exported;
    std::string desktop = wine->RegQueryValue("HKCU\\Control Panel\\Desktop", "Added by us").text;
    EXPECT_TRUE(HasLine(desktop, "    Added by us    REG_SZ    yes")) << desktop;
    std::string machine = wine->RegQueryValue("HKLM\\Software\\Written by us", "machine").text;
    EXPECT_TRUE(HasLine(machine, "    machine    REG_DWORD    0x7")) << machine;

    // Everything Wine had before is still there, in the same order.
    for (const auto& [before, after] : {std::pair{userBefore, wine->RegExport("HKCU")},
                                        std::pair{machineBefore, wine->RegExport("HKLM\\Software")}}) {
        std::vector<std::string> afterLines = LinesOf(after);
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

TEST_F(RegistryWithWine, RefusesToWriteWhileThePrefixsWineserverRuns)
{
    platform::WinePrefix prefix(wine->Root());
    wine->StopServer();
    {
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", false));
        std::string existing = registry.ReadString("Added by us");

        wine->StartServer();
        std::string whileRunning = ReadFile(prefix.UserHive());
        try {
            registry.WriteString("While running", "lost?");
            ADD_FAILURE() << "the write was accepted";
        } catch (const ERegistryError& error) {
            EXPECT_NE(std::string(error.what()).find("Wine is running"), std::string::npos) << error.what();
        }
        EXPECT_THROW(registry.OpenKey("Software\\Created while running", true), ERegistryError);
        EXPECT_FALSE(registry.ValueExists("While running"));
        EXPECT_NO_THROW(registry.WriteString("Added by us", existing));  // changes nothing
        EXPECT_EQ(ReadFile(prefix.UserHive()), whileRunning);

        wine->StopServer();
        ASSERT_TRUE(registry.OpenKey("Control Panel\\Desktop", false));
        registry.WriteString("After stop", "kept");
        registry.Flush();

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

}  // namespace
