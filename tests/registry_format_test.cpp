/*
 * Checks the registry's text format in both directions against one table of values and the lines
 * Wine writes for them. The table is written through the registry and searched for in the saved
 * file, then placed in a file by hand and read back, then sent through a save and a fresh load.
 * The remaining tests use small hives of their own to pin typed reads, enumeration order, in-place
 * changes, raw stored bytes and the results of opening keys. Several of them rely on a writer
 * saving its changes when it goes out of scope, and read the file only after that.
 */
#include "platform/registry/registry.h"
#include "platform/wine_prefix.h"
#include "support/hive_header.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;
using namespace std::string_literals;
using namespace platform::registry;

const std::string hiveHeader = testsupport::HiveHeader(testsupport::Hive::User);

// One value in the program's form and the text Wine writes for it (taken from
// files Wine itself saved).
struct FormatCase {
    // UTF-8, as the program passes it; an empty name is the key's default value, written as `@`.
    std::string name;
    uint32_t type;
    // Strings are UTF-8 here and include their terminating NULs; other types are the raw bytes.
    std::string data;
    // The complete text of the value without its final newline. A long binary value spans several
    // physical lines, so this may hold newlines itself.
    std::string line;
};

// Several rows pin where an escape ends. A non-ASCII character is padded to four digits when a hex
// digit follows and left short otherwise: `бa1` gives `\x0431a1`, but `бz` gives `\x431z`. Octal
// escapes follow the same idea: byte 1 before `5` is `\001`, before `b` it is `\1`.
const std::vector<FormatCase>& FormatCases() {
    // A string is written in quotes only if its data ends in a NUL, which the text leaves out;
    // `sz_nonul` has none and falls back to `hex(1)` over UTF-16 bytes. A DWORD needs exactly its
    // four bytes, lowest first: 78 56 34 12 is `dword:12345678`, while the two bytes of `dw_short`
    // become `hex(4):01,02`.
    static const std::vector<FormatCase> cases = {
        {"plain", REG_SZ, "hello \"q\" back\\slash\0"s, R"("plain"="hello \"q\" back\\slash")"},
        {"Имя", REG_SZ, "Привет мир\0"s, R"("\x418\x43c\x44f"="\x41f\x440\x438\x432\x435\x442 \x43c\x438\x440")"},
        {"exp", REG_EXPAND_SZ, "%USERPROFILE%\\x\0"s, R"("exp"=str(2):"%USERPROFILE%\\x")"},
        {"multi", REG_MULTI_SZ, "a\0bб\0c\0\0"s, R"("multi"=str(7):"a\0b\x431\0c\0")"},
        {"multi_nul", REG_MULTI_SZ, "\0\0"s, R"("multi_nul"=str(7):"\0")"},
        {"bin", REG_BINARY, "\x00\xff\x10"s, R"("bin"=hex:00,ff,10)"},
        {"emptybin", REG_BINARY, "", R"("emptybin"=hex:)"},
        {"dw", REG_DWORD, "\x78\x56\x34\x12"s, R"("dw"=dword:12345678)"},
        {"none", REG_NONE, "a\0b\0c\0\0\0"s, R"("none"=hex(0):61,00,62,00,63,00,00,00)"},
        {"qw", 11, "\x0c\0\0\0\0\0\0\0"s, R"("qw"=hex(b):0c,00,00,00,00,00,00,00)"},
        {"", REG_SZ, "default\0"s, R"(@="default")"},
        {"tab\tx", REG_SZ, "line1\nline2\ttab\0"s, R"("tab\tx"="line1\nline2\ttab")"},
        {"emptysz", REG_SZ, "\0"s, R"("emptysz"="")"},
        {"бa1 then бz", REG_SZ, "бabcdef бg\0"s, R"("\x0431a1 then \x431z"="\x0431abcdef \x431g")"},
        {"ctl", REG_SZ, "a\001b\177c\033d\0"s,
         "\"ctl\"=\"a\\1b\x7f"
         "c\\ed\""},
        {"ctl2", REG_SZ, "a\0015\a\v\f\rz\x08\x1fq\0"s, R"("ctl2"="a\0015\a\v\f\rz\b\37q")"},
        {"emoji", REG_SZ, "😀\0"s, R"("emoji"="\xd83d\xde00")"},
        {"q\"=[]", REG_SZ, "]\0"s, R"("q\"=[]"="]")"},
        {"sz_empty", REG_SZ, "", R"("sz_empty"=hex(1):)"},
        {"sz_nonul", REG_SZ, "ab", R"("sz_nonul"=hex(1):61,00,62,00)"},
        {"exp_nonul", REG_EXPAND_SZ, "a", R"("exp_nonul"=hex(2):61,00)"},
        {"dw_short", REG_DWORD, "\x01\x02"s, R"("dw_short"=hex(4):01,02)"},
        {"longbin", REG_BINARY, std::string(100, '\xab'),
         "\"longbin\"=hex:" +
             [] {
                 // Rebuilds Wine's line folding for 100 bytes. The first row also holds the 14
                 // characters of `"longbin"=hex:` and so fits 21 bytes; later rows start with two
                 // spaces and fit 25. Breaks therefore fall after indexes 20, 45, 70 and 95, and
                 // the last row has 4 bytes.
                 std::string text;
                 for (int index = 0; index < 100; ++index) {
                     text += "ab";
                     // Leaves before the comma is added: the last byte has none, and the reader
                     // refuses hex data that ends in one.
                     if (index == 99)
                         break;
                     text += ',';
                     if (index == 20 || (index > 20 && (index - 20) % 25 == 0))
                         text += "\\\n  ";
                 }
                 return text;
             }()},
    };
    return cases;
}

// The open key holds every case with its type and data.
void ExpectEveryFormatCase(TRegistry& registry) {
    // A failed ASSERT returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    for (const FormatCase& value : FormatCases()) {
        // No row has type 99, so a read that leaves the type unset shows up as a mismatch.
        uint32_t type = 99;
        std::string data;
        ASSERT_TRUE(registry.ReadValue(value.name, type, data)) << value.line;
        EXPECT_EQ(type, value.type) << value.line;
        EXPECT_EQ(data, value.data) << value.line;
    }
}

class RegistryFormat : public ::testing::Test {
protected:
    // Must stay above `prefix`, which is initialised from its path; members are built in
    // declaration order.
    testsupport::TemporaryFolder folder;
    platform::WinePrefix prefix{folder.Path()};
};

TEST_F(RegistryFormat, WritesEveryValueTheWayWineDoes) {
    {
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("Software\\Format", true));
        for (const FormatCase& value : FormatCases())
            registry.WriteValue(value.name, value.type, value.data);
        registry.Flush();
    }
    std::string text = ReadFile(prefix.UserHive());
    ASSERT_TRUE(text.starts_with(hiveHeader));
    // The newlines on both sides demand a whole line, so a value with extra text before or after
    // it does not pass.
    for (const FormatCase& value : FormatCases())
        EXPECT_NE(text.find("\n" + value.line + "\n"), std::string::npos) << value.line;
}

TEST_F(RegistryFormat, ReadsEveryValueWineWrites) {
    std::string text = std::string(hiveHeader) + "\n[Software\\\\Format] 1797301124\n#time=1dd8c3a9c4b1d32\n";
    for (const FormatCase& value : FormatCases())
        text += value.line + "\n";
    WriteFile(prefix.UserHive(), text);

    TRegistry registry(prefix, KEY_READ);
    // Lookup ignores case, but the path reported afterwards has the spelling stored in the file.
    ASSERT_TRUE(registry.OpenKey("software\\FORMAT", false));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Format");
    ASSERT_NO_FATAL_FAILURE(ExpectEveryFormatCase(registry));
    // Sizes count the program's form, not the stored one: the data of `Имя` is 20 bytes in UTF-8
    // with its NUL, where UTF-16 would take 22.
    for (const FormatCase& value : FormatCases())
        EXPECT_EQ(registry.GetDataSize(value.name), static_cast<int>(value.data.size())) << value.line;
    std::vector<std::string> names;
    for (const FormatCase& value : FormatCases())
        names.push_back(value.name);
    // The table is not in sorted order, so this shows that loaded values keep the order of the
    // file.
    EXPECT_EQ(registry.GetValueNames(), names);
}

TEST_F(RegistryFormat, WrittenValuesReadBackUnchangedAfterAFreshLoad) {
    {
        // There is no Flush here: the end of the scope has to save the file before it is copied
        // below.
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("Software\\Кириллица \"q\" [x]\\Deeper", true));
        for (const FormatCase& value : FormatCases())
            registry.WriteValue(value.name, value.type, value.data);
    }
    // A copy of the file is a different file: it is parsed anew.
    testsupport::TemporaryFolder other;
    std::filesystem::copy_file(prefix.UserHive(), other.Path() / "user.reg");
    TRegistry registry(platform::WinePrefix(other.Path()), KEY_READ);
    ASSERT_TRUE(registry.OpenKey("software\\кириллица \"Q\" [X]\\deeper", false));
    EXPECT_EQ(registry.CurrentPath(), "Software\\Кириллица \"q\" [x]\\Deeper");
    ASSERT_NO_FATAL_FAILURE(ExpectEveryFormatCase(registry));
    // In a key name the brackets are escaped and the quotes are not. The separator is a doubled
    // backslash, so the first Cyrillic letter appears as two backslashes followed by `\x41a`.
    EXPECT_NE(ReadFile(other.Path() / "user.reg")
                  .find("[Software\\\\\\x41a\\x438\\x440\\x438\\x43b\\x43b\\x438\\x446"
                        "\\x430 \"q\" \\[x\\]\\\\Deeper] "),
              std::string::npos);
}

// Line ends are not normalised across the file. `Kept` is only read, so its bytes survive, CRLF
// and folded hex included; `Changed` is written out anew and its value line ends in a plain
// newline.
TEST_F(RegistryFormat, ReadsFilesWithWindowsLineEndsAndKeepsThemWhereUntouched) {
    std::string untouched = "[Kept] 1797301124\r\n\"long\"=hex:01,\\\r\n  02\r\n\r\n";
    WriteFile(prefix.UserHive(),
              testsupport::HiveSignature() + "\r\n\r\n" + untouched + "[Changed] 1797301124\r\n\"v\"=\"1\"\r\n");
    {
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("Kept", false));
        uint32_t type = 0;
        std::string data;
        ASSERT_TRUE(registry.ReadValue("long", type, data));
        EXPECT_EQ(data, "\x01\x02"s);
        ASSERT_TRUE(registry.OpenKey("Changed", false));
        EXPECT_EQ(registry.ReadString("v"), "1");
        registry.WriteString("v", "2");
    }
    std::string text = ReadFile(prefix.UserHive());
    EXPECT_TRUE(text.starts_with(testsupport::HiveSignature() + "\r\n\r\n" + untouched + "[Changed] ")) << text;
    EXPECT_TRUE(text.ends_with("\n\"v\"=\"2\"\n")) << text;
}

TEST_F(RegistryFormat, TypedReadsFollowTheClassLibrary) {
    TRegistry registry(prefix);
    ASSERT_TRUE(registry.OpenKey("Software\\Typed", true));
    // The `s` suffix keeps the embedded and final NULs; a plain literal converted to std::string
    // would stop at the first one.
    registry.WriteValue("sz", REG_SZ, "text\0"s);
    registry.WriteValue("exp", REG_EXPAND_SZ, "%TEMP%\\x\0"s);
    registry.WriteValue("nul inside", REG_SZ, "a\0b\0"s);
    // Little-endian 256: its lowest byte is zero, so a ReadBool that looked at one byte would
    // wrongly give false.
    registry.WriteValue("on", REG_DWORD, "\x00\x01\x00\x00"s);
    registry.WriteValue("off", REG_DWORD, "\0\0\0\0"s);
    registry.WriteValue("bin", REG_BINARY, "\x01"s);
    registry.WriteString("written", "plain");

    EXPECT_EQ(registry.ReadString("sz"), "text");
    EXPECT_EQ(registry.ReadString("EXP"), "%TEMP%\\x");
    // The stored data is `a`, NUL, `b`, NUL; a typed string read ends at the first NUL.
    EXPECT_EQ(registry.ReadString("nul inside"), "a");
    EXPECT_EQ(registry.ReadString("written"), "plain");
    // Five letters and the terminating NUL that WriteString adds.
    EXPECT_EQ(registry.GetDataSize("written"), 6);
    // A missing value is no error for typed reads: they give an empty string or false, and
    // GetDataSize gives -1. A value of the wrong type throws instead, as checked below.
    EXPECT_EQ(registry.ReadString("absent"), "");
    EXPECT_TRUE(registry.ReadBool("on"));
    EXPECT_FALSE(registry.ReadBool("off"));
    EXPECT_FALSE(registry.ReadBool("absent"));
    EXPECT_EQ(registry.GetDataSize("absent"), -1);

    for (const char* wrong : {"bin", "on"}) {
        try {
            registry.ReadString(wrong);
            ADD_FAILURE() << wrong;
        } catch (const ERegistryError& error) {
            EXPECT_EQ(std::string(error.what()), "Invalid data type for '"s + wrong + "'");
        }
    }
    EXPECT_THROW(registry.ReadBool("sz"), ERegistryError);
}

TEST_F(RegistryFormat, KeysAndValuesEnumerateInWineOrderWhateverTheWriteOrder) {
    TRegistry registry(prefix);
    for (const char* key :
         {"Software\\Order\\b", "Software\\Order\\_under", "Software\\Order\\A", "Software\\Order\\c"})
        ASSERT_TRUE(registry.OpenKey(key, true));
    // Paths start at the root even while another key is open; otherwise this would look below
    // `Software\Order\c`, the last key opened, and fail.
    ASSERT_TRUE(registry.OpenKey("Software\\Order", false));
    for (const char* name : {"zeta", "Alpha", "", "beta", "_x"})
        registry.WriteString(name, "v");
    // Wine sorts by lower-cased name, which puts '_' before the letters.
    EXPECT_EQ(registry.GetKeyNames(), (std::vector<std::string>{"_under", "A", "b", "c"}));
    EXPECT_EQ(registry.GetValueNames(), (std::vector<std::string>{"", "_x", "Alpha", "beta", "zeta"}));
    EXPECT_TRUE(registry.HasSubKeys());

    // Writing under another case replaces the data but keeps the name as first spelled.
    registry.WriteString("ALPHA", "changed");
    EXPECT_EQ(registry.GetValueNames().at(2), "Alpha");
    EXPECT_EQ(registry.ReadString("alpha"), "changed");
    EXPECT_TRUE(registry.DeleteValue("BETA"));
    EXPECT_FALSE(registry.DeleteValue("beta"));
    EXPECT_FALSE(registry.ValueExists("beta"));
}

// Existing values keep their place and spelling even when the type changes, as `_Flag` does from
// dword to string. New ones are slotted in: `Middle` lands between `Account` and `Zed`, and `c`
// goes to the end of a key whose values are unsorted.
TEST_F(RegistryFormat, AWriteChangesTheLineWineSavedInPlace) {
    // As Wine saved it: "_Flag" before "Account"; and a key holding its
    // values out of Wine's order, as another program may leave it.
    const std::string before = std::string(hiveHeader) +
                               "\n[Software\\\\T] 1797301124\n#time=1dd8c3a9c4b1d32\n"
                               "\"_Flag\"=dword:00000001\n\"Account\"=\"old\"\n\"Zed\"=\"z\"\n"
                               "\n[Software\\\\U] 1797301124\n#time=1dd8c3a9c4b1d32\n"
                               "\"b\"=\"1\"\n\"a\"=\"2\"\n";
    WriteFile(prefix.UserHive(), before);
    {
        TRegistry registry(prefix);
        ASSERT_TRUE(registry.OpenKey("Software\\T", false));
        registry.WriteString("Account", "new");
        registry.WriteString("_FLAG", "text");
        registry.WriteString("Middle", "m");
        ASSERT_TRUE(registry.OpenKey("Software\\U", false));
        registry.WriteString("A", "3");
        registry.WriteString("c", "4");
    }
    std::string text = ReadFile(prefix.UserHive());
    EXPECT_NE(text.find("\n\"_Flag\"=\"text\"\n\"Account\"=\"new\"\n\"Middle\"=\"m\"\n\"Zed\"=\"z\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n\"b\"=\"1\"\n\"a\"=\"3\"\n\"c\"=\"4\"\n"), std::string::npos) << text;
}

// UTF-16 text needs an even byte count, so three bytes cannot be shown fully as a string.
// ReadValue drops the odd byte, while the stored-value calls carry the bytes exactly as the file
// has them, in both directions.
TEST_F(RegistryFormat, AStringOfAnOddByteCountKeepsItsLastByteInItsStoredForm) {
    WriteFile(prefix.UserHive(), std::string(hiveHeader) +
                                     "\n[Software\\\\Odd] 1797301124\n\"odd\"=hex(1):61,00,62\n\"multi\"=hex(7):00\n");
    TRegistry registry(prefix);
    ASSERT_TRUE(registry.OpenKey("Software\\Odd", false));
    uint32_t type = 0;
    std::string data;
    ASSERT_TRUE(registry.ReadValue("odd", type, data));
    EXPECT_EQ(data, "a");  // as the ANSI calls give it
    ASSERT_TRUE(registry.ReadStoredValue("odd", type, data));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, "a\0b"s);
    ASSERT_TRUE(registry.ReadStoredValue("multi", type, data));
    EXPECT_EQ(data, "\0"s);

    registry.WriteStoredValue("copy", REG_EXPAND_SZ, "a\0b"s);
    // Bytes 31 04 are the UTF-16 unit 0x0431 and 00 00 ends the string, so this one can be saved
    // in quoted form.
    registry.WriteStoredValue("wide", REG_SZ, "\x31\x04\0\0"s);
    EXPECT_EQ(registry.ReadString("wide"), "б");
    registry.Flush();
    std::string text = ReadFile(prefix.UserHive());
    EXPECT_NE(text.find("\n\"copy\"=hex(2):61,00,62\n"), std::string::npos) << text;
    // The key was written out again because of the two new values, yet the odd value must not lose
    // its last byte.
    EXPECT_NE(text.find("\n\"odd\"=hex(1):61,00,62\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\"wide\"=\"\\x431\"\n"), std::string::npos) << text;
}

TEST_F(RegistryFormat, OpeningFollowsAccessAndExistence) {
    WriteFile(prefix.UserHive(), std::string(hiveHeader) + "\n[A\\\\B\\\\C] 1797301124\n\"v\"=\"1\"\n");
    TRegistry reader(prefix, KEY_READ);
    EXPECT_TRUE(reader.OpenKey("a", false));  // exists as a part of a longer path
    EXPECT_EQ(reader.GetKeyNames(), std::vector<std::string>{"B"});
    // A separator at either end of the path is ignored.
    EXPECT_TRUE(reader.OpenKey("\\a\\b\\c\\", false));
    EXPECT_EQ(reader.CurrentPath(), "A\\B\\C");
    EXPECT_FALSE(reader.OpenKey("A\\X", false));
    // With KEY_READ a request to create a missing key returns false without throwing, and the key
    // opened before stays current.
    EXPECT_FALSE(reader.OpenKey("A\\X", true));
    EXPECT_EQ(reader.CurrentPath(), "A\\B\\C");
    // A refused write throws, while a refused delete just returns false.
    EXPECT_THROW(reader.WriteString("v", "2"), ERegistryError);
    EXPECT_FALSE(reader.DeleteValue("v"));
    reader.CloseKey();
    EXPECT_EQ(reader.CurrentPath(), "");
    EXPECT_FALSE(reader.ValueExists("v"));
    EXPECT_THROW(reader.WriteString("v", "2"), ERegistryError);

    TRegistry writer(prefix);
    // The doubled separator leaves an empty name part, which is refused even when creating.
    EXPECT_FALSE(writer.OpenKey("A\\\\X", true));
    EXPECT_TRUE(writer.OpenKey("A\\X\\Y", true));
    EXPECT_TRUE(writer.KeyExists("a\\x"));
    // Each root has its own hive, so the key just created under the user root is not visible here.
    writer.RootKey = HKEY_LOCAL_MACHINE;
    EXPECT_FALSE(writer.KeyExists("a\\x"));
    EXPECT_TRUE(writer.OpenKey("Machine\\Only", true));
    // One Flush saves both hives, although the root was switched between the writes.
    writer.Flush();
    EXPECT_NE(ReadFile(prefix.SystemHive()).find("[Machine\\\\Only] "), std::string::npos);
    EXPECT_TRUE(ReadFile(prefix.SystemHive()).starts_with(testsupport::HiveHeader(testsupport::Hive::Machine)));
    EXPECT_NE(ReadFile(prefix.UserHive()).find("[A\\\\X\\\\Y] "), std::string::npos);
}

}  // namespace
