/*
 * Fills the registry of a sample Wine prefix with mail client identities, accounts, user settings
 * and machine settings, all derived from kIdentities and one SampleLayout. WriteSampleRegistry
 * opens a single TRegistry and passes it through the writers in turn. They go through KeyWriter,
 * which moves that registry to a key and turns typed values into raw bytes. Because the registry
 * has one current key at a time, each key's values must be written before the next KeyWriter is
 * made. The paths must agree with the same layout's folders, since several values name them in
 * full.
 */
#include "sample_registry.h"

#include "platform/registry/registry.h"
#include "platform/wine_prefix.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sampleenv {

using namespace platform::registry;

namespace {

// The Windows type number of a 64-bit integer. Its data is given as eight raw bytes, low byte
// first.
constexpr uint32_t REG_QWORD = 11;

// Values of one key, in the raw form the registry takes.
class KeyWriter {
public:
    // Leaves the key that was open, then creates or opens this one under the given root. The
    // writer holds only a reference to the registry and no key of its own, so an older KeyWriter
    // used after a newer one is made would write into the newer one's key.
    KeyWriter(TRegistry& registry, HKEY root, const std::string& key) : registry_(registry) {
        registry_.CloseKey();
        registry_.RootKey = root;
        if (!registry_.OpenKey(key, true))
            throw std::runtime_error("cannot create the key " + key);
    }
    // The terminating zero is part of the stored data and has to be added by hand, because a
    // std::string's length leaves it out: "yes" is written as 4 bytes.
    KeyWriter& Sz(const std::string& name, const std::string& text) { return Raw(name, REG_SZ, text + '\0'); }
    KeyWriter& ExpandSz(const std::string& name, const std::string& text) {
        return Raw(name, REG_EXPAND_SZ, text + '\0');
    }
    KeyWriter& Dword(const std::string& name, uint32_t value) {
        std::string data(4, '\0');
        // Low byte first, whatever the byte order of the host: 1800000 is 0x001B7740 and becomes
        // 40 77 1B 00.
        for (int i = 0; i < 4; ++i)
            data[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return Raw(name, REG_DWORD, data);
    }
    // Each text ends with a zero and one more zero ends the list, so {"HTML", "Plain Text"} takes
    // 5 + 11 + 1 = 17 bytes. An empty text inside the list would read as its end.
    KeyWriter& MultiSz(const std::string& name, const std::vector<std::string>& texts) {
        std::string data;
        for (const auto& text : texts)
            data += text + '\0';
        return Raw(name, REG_MULTI_SZ, data + '\0');
    }
    // Every typed writer ends here. It returns the writer itself, so the values of one key can be
    // chained in one statement.
    KeyWriter& Raw(const std::string& name, uint32_t type, const std::string& data) {
        registry_.WriteValue(name, type, data);
        return *this;
    }

private:
    TRegistry& registry_;
};

// Appends byte by byte, so zeros in the middle are kept, where a plain C string would stop at the
// first one. Values above 0xFF would lose their high bits.
std::string Bytes(std::initializer_list<unsigned> values) {
    std::string data;
    for (unsigned value : values)
        data += static_cast<char>(value);
    return data;
}

// Relative to HKEY_CURRENT_USER. The settings subkeys of an identity are built by appending to
// this path.
std::string MainKey(const SampleIdentity& identity) {
    return "Identities\\" + identity.Id + "\\Software\\Microsoft\\Outlook Express\\5.0";
}

// The number is the identity's position in kIdentities. It makes the sample identities differ: the
// first gets "Welcome Message" 1 and "Check Spelling" 0, the second gets 0 and 1.
void WriteIdentity(TRegistry& registry, const SampleLayout& layout, const SampleIdentity& identity, int number) {
    KeyWriter(registry, HKEY_CURRENT_USER, "Identities\\" + identity.Id)
        .Sz("Username", identity.UserName)
        .Sz("User ID", identity.Id)
        .Dword("Use Password", 0)
        .Raw("Password", REG_BINARY, Bytes({0x00, 0x00, 0x00, 0x00}));

    const std::string main = MainKey(identity);
    // A named writer, because "Store Root" is written only on a condition. It must not be used
    // again once the next KeyWriter below has opened its key.
    KeyWriter mainKey(registry, HKEY_CURRENT_USER, main);
    // "Store Root" keeps the profile variable unexpanded, while "Last Store Root" below holds the
    // full path and is written for every identity, even one without a store root.
    if (identity.HasStoreRoot)
        mainKey.ExpandSz("Store Root", SampleLayout::StoreRootValue(identity));
    mainKey.Dword("Store Migrated", 1)
        .Dword("Welcome Message", number == 0 ? 1 : 0)
        .Sz("Last Store Root", layout.StoreRoot(identity))
        .Raw("LastVerCheck", REG_BINARY, Bytes({0x9c, 0x2f, 0x41, 0x5e, 0x10, 0x00, 0xc8, 0x01}))
        .MultiSz("Recent Folders", {"Inbox", "Sent Items", identity.UserName})
        .Raw("Shared Flags", REG_NONE, "")
        .Raw("Last Compact", REG_QWORD, Bytes({0x00, 0x80, 0x3e, 0xd5, 0xde, 0xb1, 0x9d, 0x01}));
    // An identity without a store root ends with its two basic keys and has no mail settings,
    // rules or signatures.
    if (!identity.HasStoreRoot)
        return;

    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\Mail")
        .Dword("Poll For Mail", 1800000)
        .Dword("Safe Attachments", 1)
        .Dword("Check Spelling", number)
        .Sz("Default Codepage Name", "utf-8")
        .ExpandSz("Stationery Folder", "%ProgramFiles%\\Common Files\\Microsoft Shared\\Stationery")
        .Raw("Message Font", REG_BINARY, Bytes({0x41, 0x72, 0x69, 0x61, 0x6c, 0x00, 0x0a, 0x00}))
        .MultiSz("Send Formats", {"HTML", "Plain Text"});
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\Mail\\Stationery")
        .Sz("Name", identity.UserName + " paper")
        .Dword("Use", 0);
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\Columns")
        .Raw("Mail Columns", REG_BINARY, Bytes({0x01, 0x00, 0x00, 0x00, 0x0c, 0x00, 0x00, 0x00, 0x02, 0x00}))
        .Raw("News Columns", REG_BINARY, Bytes({0x01, 0x00, 0x00, 0x00, 0x08, 0x00}));
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\Dont Show Dialogs")
        .Dword("Compact Now", 1)
        .Dword("Safety Warning", 1)
        .Sz("Delete Message", "yes");
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\MailNote")
        .Raw("Note Window Pos", REG_BINARY, Bytes({0x2c, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}))
        .Dword("Show Toolbar", 1);
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\News")
        .Dword("Download At Once", 300)
        .ExpandSz("Cache Folder", "%USERPROFILE%\\News");

    // The rule's key name, 000, is also what "Order" lists; renaming one means renaming the other.
    // The criteria and actions are numbered subkeys of the rule itself.
    const std::string rule = main + "\\Rules\\Mail\\000";
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\Rules\\Mail").Sz("Order", "000").Dword("Version", 5);
    KeyWriter(registry, HKEY_CURRENT_USER, rule)
        .Sz("Rule Name", "Newsletters of " + identity.UserName)
        .Dword("Enabled", 1)
        .Raw("Flags", REG_BINARY, Bytes({0x10, 0x00, 0x00, 0x00}));
    KeyWriter(registry, HKEY_CURRENT_USER, rule + "\\Criteria\\000")
        .Dword("Type", 6)
        .Sz("Value", "newsletter@example.org");
    // The target is a full path inside this identity's own store, so it follows both the login and
    // the identity's Id.
    KeyWriter(registry, HKEY_CURRENT_USER, rule + "\\Actions\\000")
        .Dword("Type", 1)
        .Sz("Folder", layout.StoreRoot(identity) + "\\Newsletters.dbx");

    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\Block Senders\\Mail").Dword("Version", 1);
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\Block Senders\\Mail\\Criteria\\0")
        .Sz("Value", "spam@example.net")
        .Dword("Flags", 1);
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\Block Senders\\Mail\\Criteria\\1")
        .Sz("Value", "offers.example.com")
        .Dword("Flags", 3);

    // The default is named by its subkey, so 00000000 must exist below. The two signatures cover
    // both forms: type 1 carries its text in the registry, type 2 points to a file in the
    // documents folder.
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\signatures").Sz("Default Signature", "00000000");
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\signatures\\00000000")
        .Sz("name", "Signature #1")
        .Sz("text", "Best regards,\r\n" + identity.UserName)
        .Dword("type", 1);
    KeyWriter(registry, HKEY_CURRENT_USER, main + "\\signatures\\00000001")
        .Sz("name", "From a file")
        .Sz("file", layout.Documents() + "\\signature.txt")
        .Dword("type", 2);
}

void WriteAccount(TRegistry& registry, const std::string& key, const std::string& name, const std::string& user,
                  const std::string& displayName) {
    KeyWriter(registry, HKEY_CURRENT_USER, key)
        .Sz("Account Name", name)
        .Dword("Connection Type", 3)
        .Sz("POP3 Server", "pop.example.org")
        .Sz("POP3 User Name", user)
        .Raw("POP3 Password2", REG_BINARY, Bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}))
        .Dword("POP3 Port", 110)
        .Sz("SMTP Server", "smtp.example.org")
        .Sz("SMTP Display Name", displayName)
        .Sz("SMTP Email Address", user + "@example.org")
        .Dword("SMTP Port", 25);
}

// Identities are picked by position: the first gets an account under its own key, the second lends
// its name to the account in the shared key. Reordering kIdentities changes who owns what.
void WriteAccounts(TRegistry& registry) {
    const auto& own = kIdentities[0];
    const std::string ownAccounts = "Identities\\" + own.Id + "\\Software\\Microsoft\\Internet Account Manager";
    KeyWriter(registry, HKEY_CURRENT_USER, ownAccounts).Sz("Default Mail Account", "00000001");
    WriteAccount(registry, ownAccounts + "\\Accounts\\00000001", "Main mail", "main", own.UserName);

    const std::string shared = "Software\\Microsoft\\Internet Account Manager";
    // Both defaults refer to subkeys of Accounts written below, 00000002 for mail and 00000003 for
    // news. The numbers continue after the own account's 00000001 and do not repeat it.
    KeyWriter(registry, HKEY_CURRENT_USER, shared)
        .Sz("Default Mail Account", "00000002")
        .Sz("Default News Account", "00000003");
    KeyWriter(registry, HKEY_CURRENT_USER, shared + "\\Accounts").Dword("Server ID", 4);
    WriteAccount(registry, shared + "\\Accounts\\00000002", "Shared mail", "anna", kIdentities[1].UserName);
    KeyWriter(registry, HKEY_CURRENT_USER, shared + "\\Accounts\\00000003")
        .Sz("Account Name", "news.example.org")
        .Sz("NNTP Server", "news.example.org")
        .Dword("NNTP Port", 119);
}

// The default and the last used identity differ on purpose of the data: the first and the second
// entry of kIdentities, so a reader that mixes them up gets a different Id.
void WriteUserSettings(TRegistry& registry, const SampleLayout& layout) {
    KeyWriter(registry, HKEY_CURRENT_USER, "Identities")
        .Sz("Default User ID", kIdentities[0].Id)
        .Sz("Last User ID", kIdentities[1].Id)
        .Sz("Last Username", kIdentities[1].UserName);

    KeyWriter(registry, HKEY_CURRENT_USER, "Environment")
        .ExpandSz("TEMP", "%USERPROFILE%\\Temp")
        .ExpandSz("TMP", "%USERPROFILE%\\Temp");

    const std::string explorer = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
    // Here the folders are full paths built from the login. The next key gives three of them again
    // through %USERPROFILE%, which must expand to layout.Profile() for the two to agree.
    KeyWriter(registry, HKEY_CURRENT_USER, explorer + "\\Shell Folders")
        .Sz("Personal", layout.Documents())
        .Sz("Favorites", layout.Favorites())
        .Sz("AppData", layout.AppData())
        .Sz("Desktop", layout.Profile() + "\\Desktop");
    KeyWriter(registry, HKEY_CURRENT_USER, explorer + "\\User Shell Folders")
        .ExpandSz("Personal", "%USERPROFILE%\\Documents")
        .ExpandSz("Favorites", "%USERPROFILE%\\Favorites")
        .ExpandSz("AppData", "%USERPROFILE%\\AppData\\Roaming");

    KeyWriter(registry, HKEY_CURRENT_USER, "Software\\Microsoft\\WAB\\WAB4\\Wab File Name")
        .Sz("", layout.AddressBook());
    KeyWriter(registry, HKEY_CURRENT_USER, "Software\\Microsoft\\Outlook Express\\5.0")
        .Sz("Shared Store Root", layout.Profile());
}

// Everything here goes under HKEY_LOCAL_MACHINE. The version values fit together as Windows XP:
// 5.1, build 2600, Service Pack 3; change them as a set.
void WriteMachineSettings(TRegistry& registry, const SampleLayout& layout) {
    KeyWriter(registry, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion")
        .Sz("CurrentVersion", "5.1")
        .Sz("CurrentBuildNumber", "2600")
        .Sz("CSDVersion", "Service Pack 3")
        .Sz("ProductName", "Microsoft Windows XP")
        .Sz("SystemRoot", "C:\\windows");
    const std::string profiles = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    KeyWriter(registry, HKEY_LOCAL_MACHINE, profiles + "\\S-1-5-18")
        .ExpandSz("ProfileImagePath", "%SystemRoot%\\system32\\config\\systemprofile");
    // The subkey is named by the user's SID, which links that SID to the profile folder. The path
    // is stored as plain text, while the system profile above uses a variable.
    KeyWriter(registry, HKEY_LOCAL_MACHINE, profiles + "\\" + kUserSid).Sz("ProfileImagePath", layout.Profile());
    KeyWriter(registry, HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\Environment")
        .ExpandSz("ComSpec", "%SystemRoot%\\system32\\cmd.exe")
        .ExpandSz("PATH", "%SystemRoot%\\system32;%SystemRoot%")
        .ExpandSz("TEMP", "%SystemRoot%\\TEMP")
        .ExpandSz("TMP", "%SystemRoot%\\TEMP")
        .ExpandSz("windir", "%SystemRoot%")
        .Sz("OS", "Windows_NT");
}

}  // namespace

// One registry object serves all the writers, and the last key is closed before the flush. The
// counter hands WriteIdentity 0, 1 and 2 in the order of kIdentities.
void WriteSampleRegistry(const platform::WinePrefix& prefix, const SampleLayout& layout) {
    TRegistry registry(prefix, KEY_ALL_ACCESS);
    WriteUserSettings(registry, layout);
    int number = 0;
    for (const auto& identity : kIdentities)
        WriteIdentity(registry, layout, identity, number++);
    WriteAccounts(registry);
    WriteMachineSettings(registry, layout);
    registry.CloseKey();
    registry.Flush();
}

}  // namespace sampleenv
