/*
 * Checks the registry dump against a real Wine: Wine's own tool writes the values, our code
 * exports them and imports them under another identity, and Wine's tool reads the result. Our code
 * works on the prefix's hive files directly, so the server must be stopped before each of its
 * turns. The test is skipped where Wine is not installed.
 */
#include "mailenv/component_exporters.h"
#include "mailenv/registry_dump.h"
#include "platform/registry/registry.h"
#include "platform/wine_prefix.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

namespace {

const std::string kOld = "{AAAAAAAA-1111-4000-8000-000000000001}";
const std::string kNew = "{BBBBBBBB-2222-4000-8000-000000000002}";

std::string MailKey(const std::string& id) {
    return "HKCU\\Identities\\" + id + "\\Software\\Microsoft\\Outlook Express\\5.0\\Mail";
}

TEST(DumpUnderWine, AKeyTreeMadeByWineMovesToAnotherIdentity) {
    if (!testsupport::WinePrefixFixture::WineAvailable())
        GTEST_SKIP() << "Wine is not installed";
    testsupport::WinePrefixFixture wine;
    const std::string source = MailKey(kOld);
    struct Added {
        std::string key, name, type, data;
    };
    // The \0 in the REG_MULTI_SZ data is two characters, a backslash and a nought, which reg add
    // takes as the separator between strings.
    const Added added[] = {
        {source, "", "REG_SZ", "Default"},
        {source, "Path " + kOld, "REG_SZ", "C:\\Store\\" + kOld + "\\x"},
        {source, "Expand", "REG_EXPAND_SZ", "%USERPROFILE%\\" + kOld},
        {source, "Multi", "REG_MULTI_SZ", "a" + kOld + "\\0b"},
        {source, "Bin", "REG_BINARY", "7b00ff"},
        {source, "Dw", "REG_DWORD", "42"},
        {source + "\\Sub", "Cyrillic", "REG_SZ", "\xD0\x9F\xD1\x80\xD0\xB8"},
    };
    for (const auto& value : added) {
        const testsupport::CommandOutput made = wine.RegAdd(value.key, value.name, value.type, value.data);
        ASSERT_EQ(made.exitCode, 0) << value.name << ": " << made.text;
    }
    // Wine keeps registry changes in its server's memory and writes them to the hive files when
    // the server ends, so the export would otherwise miss the values just added.
    wine.StopServer();

    platform::SetCurrentPrefix(wine.Root());
    mailenv::ExportMailKey("C:\\mail.set", kOld);
    // The empty fourth argument keeps the keys at their own paths, and the last one confines the
    // writes to the new identity's branch.
    mailenv::ImportRegistryBranch("C:\\mail.set", kOld, kNew, "", "Identities\\" + kNew);

    const auto shown = wine.RegQueryTree(MailKey(kNew));
    ASSERT_EQ(shown.exitCode, 0) << shown.text;
    // The identity is replaced in key paths, value names, REG_SZ and REG_EXPAND_SZ data, but
    // REG_MULTI_SZ data keeps the old one. The decimal 42 is shown as 0x2a.
    const std::string lines[] = {
        "(Default)    REG_SZ    Default",
        "Path " + kNew + "    REG_SZ    C:\\Store\\" + kNew + "\\x",
        "Expand    REG_EXPAND_SZ    %USERPROFILE%\\" + kNew,
        "Multi    REG_MULTI_SZ    a" + kOld + "\\0b",
        "Bin    REG_BINARY    7B00FF",
        "Dw    REG_DWORD    0x2a",
        "HKEY_CURRENT_USER\\Identities\\" + kNew + "\\Software\\Microsoft\\Outlook Express\\5.0\\Mail\\Sub",
    };
    for (const auto& line : lines)
        EXPECT_NE(shown.text.find(line), std::string::npos) << line << "\n" << shown.text;
    EXPECT_EQ(shown.text.find("Path " + kOld), std::string::npos) << shown.text;
    const std::string exported = wine.RegExport(MailKey(kNew) + "\\Sub");
    EXPECT_NE(exported.find("\"Cyrillic\"=\"\xD0\x9F\xD1\x80\xD0\xB8\""), std::string::npos) << exported;

    // While Wine runs the prefix our writes would be lost, so the import fails.
    wine.StartServer();
    EXPECT_THROW(mailenv::ImportRegistryBranch("C:\\mail.set", kOld, "{CCCC}", "", std::nullopt), ERegistryError);
    wine.StopServer();
}

}  // namespace
