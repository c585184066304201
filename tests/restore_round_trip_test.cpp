// The whole way on real data: a sample environment made a real Wine prefix,
// backed up with the staging engine and the cabinet compressor, unpacked,
// and restored into a second one whose identities have other ids and user
// names that differ in case; then read back through Wine itself, and undone
// from the safety archive made before it.

#include "app/safety_archive.h"
#include "backup/staging_engine.h"
#include "catalog/backup_folder.h"
#include "catalog/backup_index.h"
#include "mailenv/dump_file.h"
#include "mailenv/identities.h"
#include "platform/hex_text.h"
#include "platform/path_helpers.h"
#include "platform/registry/registry.h"
#include "platform/text_case.h"
#include "platform/user_interaction.h"
#include "platform/windows_environment.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "restore/restore_run.h"
#include "support/sample_environment.h"
#include "support/test_files.h"
#include "support/whole_backup.h"
#include "support/wine_prefix_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testsupport::CommandOutput;
using testsupport::ReadFile;
using testsupport::ReadTree;
using testsupport::WinePrefixFixture;

const std::string kSourceIds[] = {"{3F2A1C4E-5B6D-4E7F-8A9B-0C1D2E3F4A5B}", "{7D8E9F0A-1B2C-4D3E-9F4A-5B6C7D8E9F0A}"};
// Other ids that keep the order of the keys in the hive.
const std::string kTargetIds[] = {"{3F2A1C4E-5B6D-4E7F-8A9B-0C1D2E3F4A5C}", "{7D8E9F0A-1B2C-4D3E-9F4A-5B6C7D8E9F0B}"};
const std::string kTargetNames[] = {
    "MAIN IDENTITY", "\xD0\x90\xD0\x9D\xD0\x9D\xD0\x90 \xD0\x9F\xD0\x95\xD0\xA2\xD0\xA0\xD0\x9E\xD0\x92\xD0\x90"};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// reg query's lines: "    <name>    <TYPE>    <data>" under each key line; a
// text holding line breaks goes on over the next lines. Carriage returns are
// dropped, on both sides of a comparison.
struct ShownValue {
    std::string Type;
    std::string Data;
};
using ShownRegistry = std::map<std::string, std::map<std::string, ShownValue>>;  // upper-case key -> name -> value

void ParseRegQuery(const std::string& output, ShownRegistry& shown) {
    std::istringstream lines(output);
    std::string line, key;
    ShownValue* last = nullptr;
    while (std::getline(lines, line)) {
        std::erase(line, '\r');
        if (line.empty())
            continue;
        if (line.starts_with("HKEY_CURRENT_USER\\")) {
            key = platform::AsciiUpperCase(line.substr(std::string("HKEY_CURRENT_USER\\").size()));
            last = nullptr;
            continue;
        }
        if (!line.starts_with("    ")) {
            if (last)
                last->Data += "\n" + line;
            continue;
        }
        const std::string rest = line.substr(4);
        const auto nameEnd = rest.find("    ");
        const auto typeEnd = rest.find("    ", nameEnd + 4);
        if (key.empty() || nameEnd == std::string::npos || typeEnd == std::string::npos)
            continue;
        last = &(shown[key][rest.substr(0, nameEnd)] = {rest.substr(nameEnd + 4, typeEnd - nameEnd - 4),
                                                        rest.substr(typeEnd + 4)});
    }
}

// Text as reg query shows it on a console without a Unicode code page: each
// character beyond ASCII becomes '?'.
std::string AsShown(const std::string& utf8) {
    std::string shown;
    for (unsigned char c : utf8) {
        if (c < 0x80)
            shown += static_cast<char>(c);
        else if (c >= 0xC0)
            shown += '?';
    }
    return shown;
}

std::string BytesOfHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// What reg query shows for raw value data of a type.
ShownValue ExpectedShown(uint32_t type, const std::string& data) {
    static const std::map<uint32_t, std::string> kTypeNames = {
        {0, "REG_NONE"},  {1, "REG_SZ"},       {2, "REG_EXPAND_SZ"}, {3, "REG_BINARY"},
        {4, "REG_DWORD"}, {7, "REG_MULTI_SZ"}, {11, "REG_QWORD"}};
    ShownValue shown{kTypeNames.at(type), ""};
    switch (type) {
    case platform::registry::REG_SZ:
    case platform::registry::REG_EXPAND_SZ:
        shown.Data = AsShown(data.substr(0, data.find('\0')));
        std::erase(shown.Data, '\r');
        break;
    case platform::registry::REG_DWORD: {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
        std::ostringstream text;
        text << "0x" << std::hex << value;
        shown.Data = text.str();
        break;
    }
    case platform::registry::REG_MULTI_SZ: {
        std::string joined;
        for (std::size_t start = 0; start < data.size();) {
            const auto end = data.find('\0', start);
            const std::string part = data.substr(start, end - start);
            if (part.empty())
                break;
            joined += (joined.empty() ? "" : "\\0") + AsShown(part);
            start = end + 1;
        }
        shown.Data = joined;
        break;
    }
    // Wine 8's reg query prints "(null)" for every REG_QWORD: only the type can be compared.
    case 11: shown.Data = "(null)"; break;
    default: shown.Data = platform::HexText(data); break;
    }
    return shown;
}

struct Expected {
    std::string Key;
    std::string Name;
    ShownValue Value;
};

// Every value of a saved dump as it must stand in the target: the saved
// identity's id replaced by the target's in keys, names and texts, and the
// accounts re-rooted under the target's accounts key.
std::vector<Expected> ExpectedValues(const std::vector<std::string>& lines, const std::string& oldId,
                                     const std::string& newId, const std::string& newBase) {
    std::vector<Expected> values;
    std::string key, firstKey;
    for (const std::string& line : lines) {
        if (line.size() < 2)
            continue;
        const std::string payload = line.substr(1);
        if (line[0] == '\x05') {
            key = Replace(payload, oldId, newId);
            if (firstKey.empty())
                firstKey = key;
            if (!newBase.empty())
                key = newBase + key.substr(firstKey.size());
        } else if (line[0] == '\x06') {
            const auto separator = payload.find('\x03');
            const std::string data = payload.substr(separator + 1);
            const uint32_t type = static_cast<uint32_t>(std::stoul(data.substr(0, data.find(','))));
            std::string bytes = BytesOfHex(data.substr(data.find(',') + 1));
            if (type == platform::registry::REG_SZ || type == platform::registry::REG_EXPAND_SZ)
                bytes = Replace(bytes.substr(0, bytes.find('\0')), oldId, newId);
            const std::string name = Replace(payload.substr(0, separator), oldId, newId);
            values.push_back(
                {platform::AsciiUpperCase(key), name.empty() ? "(Default)" : name, ExpectedShown(type, bytes)});
        }
    }
    return values;
}

std::vector<std::string> SortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every value of the identities and the accounts as Wine shows them.
ShownRegistry ShownByWine(const WinePrefixFixture& prefix) {
    ShownRegistry shown;
    for (const char* key : {"HKCU\\Identities", "HKCU\\Software\\Microsoft\\Internet Account Manager"}) {
        const CommandOutput query = prefix.Wine({"reg", "query", key, "/s"});
        EXPECT_EQ(query.exitCode, 0) << query.text;
        ParseRegQuery(query.text, shown);
    }
    prefix.StopServer();
    return shown;
}

// What a restore writes over, read back from the disk and through Wine.
struct TargetState {
    std::vector<std::map<std::string, std::string>> Stores;
    std::map<std::string, std::string> Documents;
    std::map<std::string, std::string> Favorites;
    std::string AddressBook;
    ShownRegistry Registry;
};

TargetState ReadTargetState(const WinePrefixFixture& target) {
    TargetState state;
    state.Registry = ShownByWine(target);
    platform::SetCurrentPrefix(target.Root());
    for (const std::string& id : kTargetIds)
        state.Stores.push_back(ReadTree(platform::ToHostPath(mailenv::GetIdentityStoreRoot(id))));
    state.Documents = ReadTree(platform::ToHostPath(mailenv::GetMyDocumentsFolder()));
    state.Favorites = ReadTree(platform::ToHostPath(mailenv::GetFavoritesFolder()));
    state.AddressBook = ReadFile(platform::ToHostPath(mailenv::GetAddressBookFile()));
    return state;
}

TEST(RestoreRoundTrip, ASampleEnvironmentIntoAnotherWithOtherIdsAndNames) {
    if (!testsupport::WinePrefixFixture::WineAvailable())
        GTEST_SKIP() << "Wine is not installed";
    testsupport::TemporaryFolder work;
    const WinePrefixFixture source(WinePrefixFixture::SampleEnvironment{});
    const WinePrefixFixture target(WinePrefixFixture::SampleEnvironment{});

    // The second machine: other ids (keys, values and store folders) and user names in other case.
    platform::SetCurrentPrefix(target.Root());
    const std::string login = platform::GetUserName();
    const fs::path stores =
        target.Root() / "drive_c" / "users" / login / "Local Settings" / "Application Data" / "Identities";
    std::string userHive = ReadFile(target.Root() / "user.reg");
    for (int i = 0; i < 2; ++i) {
        userHive = Replace(userHive, kSourceIds[i], kTargetIds[i]);
        fs::rename(stores / kSourceIds[i], stores / kTargetIds[i]);
    }
    testsupport::WriteFile(target.Root() / "user.reg", userHive);
    {
        TRegistry registry;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(registry.OpenKey("Identities\\" + kTargetIds[i], false));
            registry.WriteString("Username", kTargetNames[i]);
            registry.CloseKey();
        }
    }
    for (const WinePrefixFixture* prefix : {&source, &target}) {
        const CommandOutput opened = prefix->Wine({"reg", "query", "HKCU\\Identities"});
        ASSERT_EQ(opened.exitCode, 0) << opened.text;
        prefix->StopServer();
    }

    // Back up the first machine.
    platform::SetCurrentPrefix(source.Root());
    const std::string sourceStaging = backup::PrepareStagingFolder();
    testsupport::StageEverything(sourceStaging);
    const fs::path archive = work.Path() / "05-03-2007 14-07-09.qvx";
    testsupport::PackFolder(platform::ToHostPath(sourceStaging), archive);
    std::vector<fs::path> sourceStores;
    for (const std::string& id : kSourceIds)
        sourceStores.push_back(platform::ToHostPath(mailenv::GetIdentityStoreRoot(id)));
    const fs::path sourceDocuments = platform::ToHostPath(mailenv::GetMyDocumentsFolder());
    const fs::path sourceFavorites = platform::ToHostPath(mailenv::GetFavoritesFolder());
    const std::string sourceAddressBook = ReadFile(platform::ToHostPath(mailenv::GetAddressBookFile()));

    // The second machine has moved on since.
    platform::SetCurrentPrefix(target.Root());
    const fs::path documents = platform::ToHostPath(mailenv::GetMyDocumentsFolder());
    const fs::path favorites = platform::ToHostPath(mailenv::GetFavoritesFolder());
    const fs::path mainStore = platform::ToHostPath(mailenv::GetIdentityStoreRoot(kTargetIds[0]));
    testsupport::WriteFile(documents / "created after the backup.txt", "new");
    testsupport::WriteFile(documents / "Letters" / "draft.txt", "changed since");
    testsupport::WriteFile(favorites / "New Links" / "new.url", "[InternetShortcut]\r\nURL=https://new.example/\r\n");
    testsupport::WriteFile(mainStore / "Created After.dbx", "new store file");

    const TargetState before = ReadTargetState(target);

    // Restore it there, what it writes over kept first in a safety archive.
    const std::string staging = backup::PrepareStagingFolder();
    testsupport::UnpackCabinet(archive, platform::ToHostPath(staging));
    const testsupport::IndexPlan plan = testsupport::PlanFromIndex(staging);
    ASSERT_EQ(plan.Mappings.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(plan.Mappings[static_cast<std::size_t>(i)].Pair.TargetId, kTargetIds[i]);
    catalog::SetBackupRoot("C:\\Archives");
    fs::create_directories(platform::ToHostPath(catalog::GetBackupFolder()));
    const app::SafetyArchiveResult safety =
        app::MakeSafetyArchive(plan.Roots, plan.Mappings, archive.filename().string(), {}, {});
    ASSERT_EQ(safety.Outcome, app::SafetyOutcome::Made) << safety.Reason;
    const restore::RestoreRunResult result = restore::RestoreAll(plan.Roots, plan.Mappings, staging + "\\", {});
    ASSERT_EQ(result.Outcome, platform::mrOk) << restore::RestoreFailedText(result);

    // Message stores bit for bit; the address book likewise.
    for (int i = 0; i < 2; ++i) {
        const fs::path store = platform::ToHostPath(mailenv::GetIdentityStoreRoot(kTargetIds[i]));
        const auto saved = ReadTree(sourceStores[static_cast<std::size_t>(i)]);
        EXPECT_GE(saved.size(), 5u);
        EXPECT_EQ(ReadTree(store), saved) << store;
    }
    EXPECT_EQ(ReadFile(platform::ToHostPath(mailenv::GetAddressBookFile())), sourceAddressBook);

    // My Documents and Favorites: the same contents, and the same files,
    // folders and attributes as Wine shows them; what came later is gone.
    EXPECT_EQ(ReadTree(documents), ReadTree(sourceDocuments));
    EXPECT_EQ(ReadTree(favorites), ReadTree(sourceFavorites));
    EXPECT_FALSE(fs::exists(documents / "created after the backup.txt"));
    EXPECT_FALSE(fs::exists(favorites / "New Links"));
    for (const char* folder : {"Documents", "Favorites"}) {
        const std::string pattern = "C:\\users\\" + login + "\\" + folder + "\\*";
        const CommandOutput saved = source.Wine({"cmd", "/c", "attrib", "/s", "/d", pattern});
        const CommandOutput restored = target.Wine({"cmd", "/c", "attrib", "/s", "/d", pattern});
        EXPECT_GE(SortedLines(saved.text).size(), 4u) << saved.text;
        EXPECT_EQ(SortedLines(restored.text), SortedLines(saved.text));
    }

    // Every saved registry value, as Wine reads it back, with the id replaced.
    const ShownRegistry shown = ShownByWine(target);
    platform::SetCurrentPrefix(target.Root());
    int compared = 0;
    for (const auto& line : plan.Items) {
        const restore::TMyItem& item = *line;
        const std::string ext = catalog::StagedNameExtension(item.StagedName);
        if (item.UserName.empty() || ext == ".dbx")
            continue;
        const int identity = item.IdOrAttr == kSourceIds[0] ? 0 : 1;
        const std::string newBase = ext == ".acc" ? mailenv::GetAccountsKey(kTargetIds[identity]) : "";
        const auto lines = mailenv::LoadLinesFromFile(platform::JoinPath(sourceStaging, item.StagedName));
        ASSERT_TRUE(lines) << item.StagedName;
        for (const Expected& value : ExpectedValues(*lines, item.IdOrAttr, kTargetIds[identity], newBase)) {
            SCOPED_TRACE(item.StagedName + ": " + value.Key + " " + value.Name);
            const auto key = shown.find(value.Key);
            ASSERT_NE(key, shown.end());
            const auto found = key->second.find(value.Name);
            ASSERT_NE(found, key->second.end());
            EXPECT_EQ(found->second.Type, value.Value.Type);
            EXPECT_EQ(found->second.Data, value.Value.Data);
            ++compared;
        }
    }
    EXPECT_GT(compared, 60);
    for (const auto& [key, values] : shown)
        for (const std::string& id : kSourceIds)
            EXPECT_EQ(key.find(platform::AsciiUpperCase(id)), std::string::npos) << key;

    // Restoring the safety archive undoes it all: files bit for bit, and every
    // value the second machine had, as Wine reads it.
    platform::SetCurrentPrefix(target.Root());
    const std::string undoStaging = backup::PrepareStagingFolder();
    testsupport::UnpackCabinet(platform::ToHostPath(safety.ArchivePath), platform::ToHostPath(undoStaging));
    const testsupport::IndexPlan undo = testsupport::PlanFromIndex(undoStaging);
    const restore::RestoreRunResult undone = restore::RestoreAll(undo.Roots, undo.Mappings, undoStaging + "\\", {});
    ASSERT_EQ(undone.Outcome, platform::mrOk) << restore::RestoreFailedText(undone);
    const TargetState after = ReadTargetState(target);
    EXPECT_EQ(after.Stores, before.Stores);
    EXPECT_EQ(after.Documents, before.Documents);
    EXPECT_EQ(after.Favorites, before.Favorites);
    EXPECT_EQ(after.AddressBook, before.AddressBook);
    int values = 0;
    for (const auto& [key, named] : before.Registry)
        for (const auto& [name, value] : named) {
            SCOPED_TRACE(key + " " + name);
            const auto afterKey = after.Registry.find(key);
            ASSERT_NE(afterKey, after.Registry.end());
            const auto found = afterKey->second.find(name);
            ASSERT_NE(found, afterKey->second.end());
            EXPECT_EQ(found->second.Type, value.Type);
            EXPECT_EQ(found->second.Data, value.Data);
            ++values;
        }
    EXPECT_GT(values, 60);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
