/*
 * Checks the text dump of registry branches, from export through the file to import. Export writes
 * a root line, then a line for each key and value; import replays such lines into the hive, and
 * can replace one identity by another, move the branch to a new base and refuse keys outside a
 * scope. Most tests build a prefix with a known hive, run one of these steps and compare the dump
 * byte by byte or read the values back through TRegistry. Malformed lines, files that cannot be
 * written and strings of an odd byte count are covered too.
 */
#include "mailenv/component_exporters.h"
#include "mailenv/dump_file.h"
#include "mailenv/registry_dump.h"
#include "platform/hex_text.h"
#include "platform/registry/registry.h"
#include "support/hand_made_prefix.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using testsupport::HandMadePrefix;
using namespace platform::registry;

const std::string kOld = "{11111111-AAAA-4000-8000-000000000001}";
const std::string kNew = "{22222222-BBBB-4000-8000-000000000002}";
const std::string kMain = "Identities\\" + kOld + "\\Software\\Microsoft\\Outlook Express\\5.0";

std::string Hex(const std::string& bytes) {
    return platform::HexText(bytes);
}

// A control character opens each line and tells its kind: \x04 a root, \x05 a key path, \x06 a
// value.
std::string Key(const std::string& path) {
    return "\x05" + path;
}
// The name ends at \x03, and dataText is the type number, a comma and the bytes in hexadecimal,
// such as "4,01000000" for a REG_DWORD of 1.
std::string Value(const std::string& name, const std::string& dataText) {
    return "\x06" + name + "\x03" + dataText;
}

// The text is glued together from raw and ordinary literals around kOld. The hive format doubles
// each backslash in key paths and strings, so an ordinary literal needs four where a raw one needs
// two. The identity has no Accounts key of its own, so the shared one at the end is used for it.
const std::string kIdentityHive = "[Identities\\\\" + kOld + R"(\\Software\\Microsoft\\Outlook Express\\5.0] 0
"Store Root"=str(2):"C:\\Mail"
"Show"=dword:0000002a

[Identities\\)" + kOld + R"(\\Software\\Microsoft\\Outlook Express\\5.0\\Mail] 0
@="Default"
"Path )" + kOld + R"("="C:\\Store\\)" +
                                  kOld + R"("
"Multi"=str(7):"a)" + kOld + R"(\0b\0"
"Bin"=hex:7b,00,ff
"Empty"=hex:
"Dw"=dword:00000001

[Identities\\)" + kOld + R"(\\Software\\Microsoft\\Outlook Express\\5.0\\Mail\\Sub] 0
"Cyrillic"="\x041f\x0440\x0438"

[Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001] 0
"SMTP Server"="smtp.example.org"
)";

TEST(RegistryDump, WritesRootKeyAndValueLinesWithTypeAndBytes) {
    HandMadePrefix prefix(kIdentityHive);
    EXPECT_EQ(mailenv::ExportMailKey("C:\\mail.set", kOld), "HKEY_CURRENT_USER\\" + kMain + "\\Mail");
    // Strings are dumped with their final zero: "Default" gives 8 bytes, and the three Cyrillic
    // letters give six UTF-8 bytes and 00. A REG_DWORD of 1 is written low byte first as 01000000,
    // and an empty binary value keeps its comma with nothing after it.
    const std::vector<std::string> expected = {
        "\x04HKEY_CURRENT_USER",
        Key(kMain + "\\Mail"),
        Value("", "1," + Hex(std::string("Default\0", 8))),
        Value("Path " + kOld, "1," + Hex("C:\\Store\\" + kOld + std::string(1, '\0'))),
        Value("Multi", "7," + Hex("a" + kOld + std::string("\0b\0\0", 4))),
        Value("Bin", "3,7B00FF"),
        Value("Empty", "3,"),
        Value("Dw", "4,01000000"),
        Key(kMain + "\\Mail\\Sub"),
        Value("Cyrillic", "1,D09FD180D0B800"),
    };
    std::string bytes;
    for (const auto& line : expected)
        bytes += line + "\r\n";
    EXPECT_EQ(testsupport::ReadFile(prefix.DriveC() / "mail.set"), bytes);
}

TEST(RegistryDump, ExportsEachComponentFromItsKey) {
    HandMadePrefix prefix(kIdentityHive);
    const auto main = mailenv::ExportMainKey("C:\\main.se0", kOld);
    EXPECT_EQ(main, "HKEY_CURRENT_USER\\" + kMain);
    // The Mail key below exists in the hive but is not in this dump: the main key is exported with
    // its own values only. The dword 0x2a comes out as 2A000000.
    EXPECT_EQ(testsupport::ReadFile(prefix.DriveC() / "main.se0"),
              "\x04HKEY_CURRENT_USER\r\n" + Key(kMain) + "\r\n" +
                  Value("Store Root", "2," + Hex(std::string("C:\\Mail\0", 8))) + "\r\n" + Value("Show", "4,2A000000") +
                  "\r\n");

    using Exporter = std::string (*)(const std::string&, const std::string&);
    // None of these subkeys is in the hive, so the table checks which path each exporter asks for.
    // All of them write to the same file, and comparing the whole file shows that a dump replaces
    // the one before it.
    const std::pair<Exporter, std::string> subkeyExporters[] = {
        {mailenv::ExportColumnsKey, "\\Columns"},
        {mailenv::ExportDontShowDialogsKey, "\\Dont Show Dialogs"},
        {mailenv::ExportMailNoteKey, "\\MailNote"},
        {mailenv::ExportNewsKey, "\\News"},
        {mailenv::ExportRulesKey, "\\Rules"},
        {mailenv::ExportSignaturesKey, "\\signatures"},
        {mailenv::ExportBlockSendersKey, "\\Block Senders"},
    };
    for (const auto& [exporter, subkey] : subkeyExporters) {
        EXPECT_EQ(exporter("C:\\part.dmp", kOld), "HKEY_CURRENT_USER\\" + kMain + subkey);
        // Absent keys still get their key line.
        EXPECT_EQ(testsupport::ReadFile(prefix.DriveC() / "part.dmp"),
                  "\x04HKEY_CURRENT_USER\r\n" + Key(kMain + subkey) + "\r\n")
            << subkey;
    }

    EXPECT_EQ(mailenv::ExportAccountsKey("C:\\accounts.acc", kOld),
              "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts");
    EXPECT_EQ(testsupport::ReadFile(prefix.DriveC() / "accounts.acc"),
              "\x04HKEY_CURRENT_USER\r\n" + Key("Software\\Microsoft\\Internet Account Manager\\Accounts") + "\r\n" +
                  Key("Software\\Microsoft\\Internet Account Manager\\Accounts\\00000001") + "\r\n" +
                  Value("SMTP Server", "1," + Hex(std::string("smtp.example.org\0", 17))) + "\r\n");
}

TEST(RegistryDump, AKeyPathWithoutABackslashWritesNoFile) {
    HandMadePrefix prefix(kIdentityHive);
    // The text before the first backslash is the root, so this path names no key to export.
    // SaveRegistryBranch still returns true below, because having nothing to write does not count
    // as a failure.
    mailenv::ExportRegistryBranch("C:\\none.dmp", "HKEY_CURRENT_USER", true);
    EXPECT_FALSE(std::filesystem::exists(prefix.DriveC() / "none.dmp"));
    EXPECT_TRUE(mailenv::SaveRegistryBranch("C:\\none.dmp", "HKEY_CURRENT_USER", true));
    EXPECT_FALSE(std::filesystem::exists(prefix.DriveC() / "none.dmp"));
}

TEST(RegistryDump, ADumpThatCannotBeWrittenIsReportedBelowTheExport) {
    struct Case {
        const char* name;
        const char* target;
    };
    const Case cases[] = {
        {"a folder stands at the file name", "C:\\taken.set"},
        {"the folder does not exist", "C:\\missing\\mail.set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandMadePrefix prefix(kIdentityHive);
        std::filesystem::create_directory(prefix.DriveC() / "taken.set");
        const std::string keyPath = "HKEY_CURRENT_USER\\" + kMain + "\\Mail";
        // The two functions differ in how they tell of a failure: SaveRegistryBranch returns
        // false, while ExportRegistryBranch lets the caller go on without an exception. Neither
        // may remove the folder in the way nor create the missing one.
        EXPECT_FALSE(mailenv::SaveRegistryBranch(c.target, keyPath, true));
        EXPECT_NO_THROW(mailenv::ExportRegistryBranch(c.target, keyPath, true));
        EXPECT_TRUE(std::filesystem::is_directory(prefix.DriveC() / "taken.set"));
        EXPECT_FALSE(std::filesystem::exists(prefix.DriveC() / "missing"));
    }
}

// The data is held as raw bytes with any closing zeros, so a terminator that was lost or added
// shows up in a comparison.
struct StoredValue {
    std::string key;
    std::string name;
    uint32_t type;
    std::string data;
};

// Opens the key without creating it, so that looking for a value cannot make its key exist. A
// missing key and a missing value give the same empty answer.
std::optional<StoredValue> Read(HKEY root, const std::string& key, const std::string& name) {
    TRegistry registry(KEY_READ);
    registry.RootKey = root;
    if (!registry.OpenKey(key, false))
        return std::nullopt;
    StoredValue value{key, name, 0, {}};
    if (!registry.ReadValue(name, value.type, value.data))
        return std::nullopt;
    return value;
}

// ASSERT_TRUE leaves only this function when a value is missing; the calling test goes on with its
// next check. The label tells which case failed.
void ExpectValues(HKEY root, const std::vector<StoredValue>& expected, const std::string& label) {
    for (const auto& value : expected) {
        const auto stored = Read(root, value.key, value.name);
        ASSERT_TRUE(stored) << label << ": " << value.key << " / " << value.name;
        EXPECT_EQ(stored->type, value.type) << label << ": " << value.name;
        EXPECT_EQ(stored->data, value.data) << label << ": " << value.name;
    }
}

bool KeyExists(HKEY root, const std::string& key) {
    TRegistry registry(KEY_READ);
    registry.RootKey = root;
    return registry.KeyExists(key);
}

TEST(RegistryDump, ImportMovesKeysNamesAndTextsToTheNewIdentity) {
    HandMadePrefix prefix(kIdentityHive);
    mailenv::ExportMailKey("C:\\mail.set", kOld);
    const std::string target = "Identities\\" + kNew + "\\Software\\Microsoft\\Outlook Express\\5.0\\Mail";
    {
        // The target already holds the value under the old name and other values.
        TRegistry registry;
        // These three values show how import treats a key that is already there. The one under the
        // old identity's name must disappear, "Dw" must change from 9 to 1, and "Kept", which the
        // dump does not mention, must stay.
        ASSERT_TRUE(registry.OpenKey(target, true));
        registry.WriteValue("Path " + kOld, REG_SZ, std::string("stale\0", 6));
        registry.WriteValue("Kept", REG_DWORD, std::string("\x07\0\0\0", 4));
        registry.WriteValue("Dw", REG_DWORD, std::string("\x09\0\0\0", 4));
        registry.Flush();
    }
    // The identity is replaced in the key path, in the value name and in REG_SZ data, but not in
    // the REG_MULTI_SZ data, where the old one is still expected.
    mailenv::ImportRegistryBranch("C:\\mail.set", kOld, kNew, "");

    ExpectValues(HKEY_CURRENT_USER,
                 {
                     {target, "", REG_SZ, std::string("Default\0", 8)},
                     {target, "Path " + kNew, REG_SZ, "C:\\Store\\" + kNew + std::string(1, '\0')},
                     {target, "Multi", REG_MULTI_SZ, "a" + kOld + std::string("\0b\0\0", 4)},
                     {target, "Bin", REG_BINARY, std::string("\x7b\0\xff", 3)},
                     {target, "Empty", REG_BINARY, ""},
                     {target, "Dw", REG_DWORD, std::string("\x01\0\0\0", 4)},
                     {target, "Kept", REG_DWORD, std::string("\x07\0\0\0", 4)},
                     {target + "\\Sub", "Cyrillic", REG_SZ, "\xD0\x9F\xD1\x80\xD0\xB8" + std::string(1, '\0')},
                 },
                 "re-keyed");
    EXPECT_FALSE(Read(HKEY_CURRENT_USER, target, "Path " + kOld));
    // The source stays as it was.
    ExpectValues(HKEY_CURRENT_USER,
                 {{kMain + "\\Mail", "Path " + kOld, REG_SZ, "C:\\Store\\" + kOld + std::string(1, '\0')}}, "source");
}

TEST(RegistryDump, ImportKeepsEveryByteWhenThereIsNothingToReplace) {
    const std::string key = "Software\\Same";
    const std::vector<std::string> lines = {
        "\x04HKEY_CURRENT_USER",
        Key(key),
        Value("Name " + kOld, "1," + Hex("no terminator " + kOld)),
        Value("Expand", "2," + Hex(std::string("%A%\0junk", 8))),
    };
    // Equal identities, an empty old one and an empty new one each switch the replacement off. The
    // data must then be stored as it came: a string without a final zero gets none, and the bytes
    // after the zero in "%A%\0junk" are kept.
    const std::pair<std::string, std::string> idPairs[] = {{kOld, kOld}, {"", kNew}, {kOld, ""}};
    for (const auto& [oldId, newId] : idPairs) {
        HandMadePrefix prefix("");
        mailenv::ImportRegistryLines(lines, oldId, newId, "");
        ExpectValues(HKEY_CURRENT_USER,
                     {{key, "Name " + kOld, REG_SZ, "no terminator " + kOld},
                      {key, "Expand", REG_EXPAND_SZ, std::string("%A%\0junk", 8)}},
                     oldId + " -> " + newId);
    }
}

TEST(RegistryDump, ImportReadsLinesAsTheFormatSays) {
    struct Case {
        std::string label;
        std::vector<std::string> lines;
        std::vector<StoredValue> expected;
        std::vector<std::pair<HKEY, std::string>> absentKeys;
    };
    // In the last case hexadecimal is read pair by pair: "ABC" gives AB and drops the odd digit,
    // and "zz41G1" gives 00 41 00 because a pair with a wrong digit counts as zero. The name ends
    // at the first \x03, so the later one in "Extra" belongs to the data, where what follows the
    // second comma is ignored. A type without a comma stores an empty value, but a value line
    // without any data stores nothing.
    const Case cases[] = {
        {"value line before any key is ignored",
         {"\x04HKEY_CURRENT_USER", Value("Early", "4,01000000"), Key("Software\\T"), Value("Late", "4,02000000")},
         {{"Software\\T", "Late", REG_DWORD, std::string("\x02\0\0\0", 4)}},
         {}},
        {"lower-case root names the machine hive",
         {"\x04hkey_local_machine", Key("Software\\Machine"), Value("V", "4,03000000")},
         {},
         {{HKEY_CURRENT_USER, "Software\\Machine"}}},
        {"empty payloads, unknown kinds, missing separators and data",
         {"\x04HKEY_CURRENT_USER", "\x05", Key("Software\\T"), "\x06",
          "\x07"
          "junk",
          "plain text", Value("NoData", ""), "\x06NoSeparator", Value("Odd", "3,ABC"), Value("NotHex", "3,zz41G1"),
          Value("Extra", "4,05000000,ignored\x03more"), Value("TypeOnly", "3")},
         {{"Software\\T", "Odd", REG_BINARY, "\xAB"},
          {"Software\\T", "NotHex", REG_BINARY, std::string("\0\x41\0", 3)},
          {"Software\\T", "Extra", REG_DWORD, std::string("\x05\0\0\0", 4)},
          {"Software\\T", "TypeOnly", REG_BINARY, ""}},
         {}},
    };
    for (const auto& c : cases) {
        HandMadePrefix prefix("");
        mailenv::ImportRegistryLines(c.lines, "", "", "");
        ExpectValues(HKEY_CURRENT_USER, c.expected, c.label);
        for (const auto& [root, key] : c.absentKeys)
            EXPECT_FALSE(KeyExists(root, key)) << c.label;
        EXPECT_FALSE(Read(HKEY_CURRENT_USER, "Software\\T", "Early")) << c.label;
        EXPECT_FALSE(Read(HKEY_CURRENT_USER, "Software\\T", "NoData")) << c.label;
    }
    // The table reads its values back from the user hive only, so the machine hive's value is
    // checked here on its own.
    HandMadePrefix prefix("");
    mailenv::ImportRegistryLines({"\x04hkey_local_machine", Key("Software\\Machine"), Value("V", "4,03000000")}, "", "",
                                 "");
    ExpectValues(HKEY_LOCAL_MACHINE, {{"Software\\Machine", "V", REG_DWORD, std::string("\x03\0\0\0", 4)}}, "machine");
}

TEST(RegistryDump, ATypeThatIsNoNumberStopsTheImportAfterWhatWasWritten) {
    // The whole text before the comma must be a number, so "1x" fails as well as "x", and
    // 99999999999 fails because it does not fit into 32 bits.
    for (const std::string type : {"x", "", "1x", "-1", "99999999999"}) {
        HandMadePrefix prefix("");
        // There is no root line, and the values are still looked for in HKEY_CURRENT_USER, which
        // is the root until a line names another.
        const std::vector<std::string> lines = {Key("Software\\T"), Value("Before", "4,01000000"),
                                                Value("Bad", type + ",00"), Value("After", "4,02000000")};
        EXPECT_THROW(mailenv::ImportRegistryLines(lines, "", "", ""), mailenv::EConvertError) << type;
        EXPECT_TRUE(Read(HKEY_CURRENT_USER, "Software\\T", "Before")) << type;
        EXPECT_FALSE(Read(HKEY_CURRENT_USER, "Software\\T", "After")) << type;
        // The write already made reached the hive file.
        EXPECT_NE(testsupport::ReadFile(prefix.Root() / "user.reg").find("\"Before\""), std::string::npos) << type;
    }
}

TEST(RegistryDump, SharedAccountsLandUnderTheNewBase) {
    HandMadePrefix prefix(kIdentityHive);
    mailenv::ExportAccountsKey("C:\\accounts.acc", kOld);
    const std::string base = "Identities\\" + kNew + "\\Software\\Microsoft\\Internet Account Manager\\Accounts";
    // The base takes the place of the dump's first key, and keys below it keep the rest of their
    // path: ...\Accounts\00000001 becomes base\00000001.
    mailenv::ImportRegistryBranch("C:\\accounts.acc", kOld, kNew, base);
    ExpectValues(HKEY_CURRENT_USER,
                 {{base + "\\00000001", "SMTP Server", REG_SZ, std::string("smtp.example.org\0", 17)}}, "accounts");

    // The first key's own values go on the base itself.
    HandMadePrefix second("");
    // A\B becomes New\Base and A\B\C becomes New\Base\C, so no key A may appear.
    mailenv::ImportRegistryLines({"\x04HKEY_CURRENT_USER", Key("A\\B"), Value("Own", "4,01000000"), Key("A\\B\\C"),
                                  Value("Child", "4,02000000")},
                                 "", "", "New\\Base");
    ExpectValues(HKEY_CURRENT_USER,
                 {{"New\\Base", "Own", REG_DWORD, std::string("\x01\0\0\0", 4)},
                  {"New\\Base\\C", "Child", REG_DWORD, std::string("\x02\0\0\0", 4)}},
                 "base");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "A"));
}

TEST(RegistryDump, AScopeKeepsWritesInsideItsBranch) {
    const std::string scope = "Identities\\" + kNew;
    // The scope is compared after the old identity has been replaced, without regard to case, and
    // by whole key names: the new identity with an X behind it is outside although its text begins
    // with the scope. A run of backslashes counts as one, so "Identities\\\" before the old
    // identity still leads inside. The same path under HKEY_LOCAL_MACHINE is refused, since the
    // scope lies in the user hive. Values that follow a refused key are dropped with it and must
    // not land in the key before it.
    const std::vector<std::string> lines = {
        "\x04HKEY_CURRENT_USER",
        Key(kMain + "\\Mail"),
        Value("Inside", "4,01000000"),
        Key("Software\\Microsoft\\Windows\\CurrentVersion\\Run"),
        Value("Evil", "1,6300"),
        Key("\\\\Software\\Evil"),
        Value("Evil", "4,01000000"),
        Key("Identities\\" + kNew + "X\\Software"),
        Value("Evil", "4,01000000"),
        Key("Identities\\\\\\" + kOld + "\\Deep"),
        Value("Inside", "4,02000000"),
        Key("identities\\" + kOld + "\\Case"),
        Value("Inside", "4,03000000"),
        "\x04HKEY_LOCAL_MACHINE",
        Key("Identities\\" + kOld + "\\Machine"),
        Value("Evil", "4,01000000"),
    };
    HandMadePrefix prefix("");
    mailenv::ImportRegistryLines(lines, kOld, kNew, "", scope);
    ExpectValues(HKEY_CURRENT_USER,
                 {{"Identities\\" + kNew + "\\Software\\Microsoft\\Outlook Express\\5.0\\Mail", "Inside", REG_DWORD,
                   std::string("\x01\0\0\0", 4)},
                  {"Identities\\" + kNew + "\\Deep", "Inside", REG_DWORD, std::string("\x02\0\0\0", 4)},
                  {"Identities\\" + kNew + "\\Case", "Inside", REG_DWORD, std::string("\x03\0\0\0", 4)}},
                 "scoped");
    for (const auto& key : {std::string("Software"), "Identities\\" + kNew + "X"})
        EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key)) << key;
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, "Identities"));

    // A scope also bounds where a new base can put the keys.
    HandMadePrefix second("");
    // The new base turns A into Software\Elsewhere, and it is this final path that the scope
    // refuses.
    mailenv::ImportRegistryLines({Key("A"), Value("V", "4,01000000")}, "", "", "Software\\Elsewhere", scope);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software"));
}

// The value lines of a key as the hive file holds them.
std::string ValueLinesInHive(const HandMadePrefix& prefix, const std::string& key) {
    // The hive file doubles the backslashes in its key lines, so the path is brought into that
    // form before the search.
    std::string escaped;
    for (char c : key)
        escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const std::string text = testsupport::ReadFile(prefix.Root() / "user.reg");
    // The line break and the closing bracket tie the match to the whole key line, so a subkey or a
    // longer name is not taken for the key. A missing key gives "absent", which differs from the
    // empty text of a key without values.
    auto start = text.find("\n[" + escaped + "] ");
    if (start == std::string::npos)
        return "absent";
    start = text.find('\n', start + 1) + 1;
    std::string lines;
    // A key's lines end at an empty line or at the next key line.
    for (auto end = text.find('\n', start); end != std::string::npos && text[start] != '\n' && text[start] != '[';
         start = end + 1, end = text.find('\n', start)) {
        // Lines that begin with # hold data about the key, such as its time, which would differ
        // from run to run.
        if (text[start] != '#')
            lines += text.substr(start, end + 1 - start);
    }
    return lines;
}

TEST(RegistryDump, AStringOfAnOddByteCountSurvivesExportAndImportByteForByte) {
    // Wine writes such a value as hex(1): its ANSI form has no room for the
    // last byte, so the dump carries the stored bytes in a third field.
    HandMadePrefix prefix("[Identities\\\\" + kOld + R"(\\Software\\Microsoft\\Outlook Express\\5.0\\Mail] 0
"Odd"=hex(1):61,00,62
"OddMulti"=hex(7):61,00,00,00,00
"Even"="ab"
)");
    mailenv::ExportMailKey("C:\\mail.set", kOld);
    // The stored bytes 61 00 62 are the letter a in UTF-16 and half a character, so the second
    // field can only say 61 and the third carries 610062. OddMulti has five bytes, of which the
    // first two pairs read as 6100. "Even" needs no third field.
    EXPECT_EQ(testsupport::ReadFile(prefix.DriveC() / "mail.set"),
              "\x04HKEY_CURRENT_USER\r\n" + Key(kMain + "\\Mail") + "\r\n" + Value("Odd", "1,61,610062") + "\r\n" +
                  Value("OddMulti", "7,6100,6100000000") + "\r\n" + Value("Even", "1,616200") + "\r\n");

    mailenv::ImportRegistryBranch("C:\\mail.set", "", "", "Copy");
    // With no identity to replace, the third field decides and both odd values come back as they
    // were stored.
    EXPECT_EQ(ValueLinesInHive(prefix, "Copy"),
              "\"Even\"=\"ab\"\n\"Odd\"=hex(1):61,00,62\n\"OddMulti\"=hex(7):61,00,00,00,00\n");

    // Moving to another identity writes the texts anew; other types stay whole.
    mailenv::ImportRegistryBranch("C:\\mail.set", kOld, kNew, "");
    EXPECT_EQ(ValueLinesInHive(prefix, "Identities\\" + kNew + "\\Software\\Microsoft\\Outlook Express\\5.0\\Mail"),
              "\"Even\"=\"ab\"\n\"Odd\"=\"a\"\n\"OddMulti\"=hex(7):61,00,00,00,00\n");

    // A third field that is not an odd count of stored bytes of a string is
    // not ours: the two-field reading stands.
    mailenv::ImportRegistryLines({Key("Other"), Value("NotHex", "1,6100,6x0062"), Value("Even", "1,6100,61006200"),
                                  Value("Dword", "4,01000000,610062"), Value("Empty", "1,6100,")},
                                 "", "", "");
    // Each of these falls back to its second field for a different reason: the third field of
    // "NotHex" has a wrong digit, that of "Even" holds four bytes, "Dword" is no string, and the
    // third field of "Empty" is blank. The bytes 6100 then read as "a".
    EXPECT_EQ(ValueLinesInHive(prefix, "Other"),
              "\"Dword\"=dword:00000001\n\"Empty\"=\"a\"\n\"Even\"=\"a\"\n\"NotHex\"=\"a\"\n");
}

TEST(RegistryDump, DumpFilesSplitLinesAtEveryLineBreak) {
    // CR LF counts as one break, so the two in a row before "e" give one empty line and not three.
    EXPECT_EQ(mailenv::SplitLines("a\r\nb\nc\rd\r\n\r\ne"), (std::vector<std::string>{"a", "b", "c", "d", "", "e"}));
    EXPECT_TRUE(mailenv::SplitLines("").empty());
    HandMadePrefix prefix("");
    // A file that cannot be loaded gives no lines instead of an exception, and importing it leaves
    // the registry without new keys.
    EXPECT_FALSE(mailenv::LoadLinesFromFile("C:\\missing.dmp"));
    mailenv::ImportRegistryBranch("C:\\missing.dmp", kOld, kNew, "");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Identities"));
}

}  // namespace
