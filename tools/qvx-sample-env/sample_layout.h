#pragma once

#include <string>

// Who and where the sample environment is: the running user's profile under
// C:\users and the identities of the mail client.
namespace sampleenv {

// Wine gives the user of every prefix this SID.
inline const std::string kUserSid = "S-1-5-21-0-0-0-1000";

struct SampleIdentity {
    std::string Id;
    std::string UserName;
    bool HasStoreRoot;
    bool OwnAccounts;
    unsigned InboxMegabytes;
};

inline const SampleIdentity kIdentities[] = {
    {"{3F2A1C4E-5B6D-4E7F-8A9B-0C1D2E3F4A5B}", "Main Identity", true, true, 3},
    {"{7D8E9F0A-1B2C-4D3E-9F4A-5B6C7D8E9F0A}",
     "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 \xD0\x9F\xD0\xB5\xD1\x82\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB0", true, false, 2},
    {"{C0DE0000-0000-4000-8000-00000000DEAD}", "Retired Identity", false, false, 0},
};

struct SampleLayout {
    std::string Login;

    std::string Profile() const { return "C:\\users\\" + Login; }
    std::string Documents() const { return Profile() + "\\Documents"; }
    std::string Favorites() const { return Profile() + "\\Favorites"; }
    std::string AppData() const { return Profile() + "\\AppData\\Roaming"; }
    std::string AddressBook() const { return AppData() + "\\Microsoft\\Address Book\\" + Login + ".wab"; }
    // As the mail client writes it: through the profile variable.
    static std::string StoreRootValue(const SampleIdentity& identity) {
        return "%USERPROFILE%\\Local Settings\\Application Data\\Identities\\" + identity.Id +
               "\\Microsoft\\Outlook Express";
    }
    std::string StoreRoot(const SampleIdentity& identity) const {
        return Profile() + "\\Local Settings\\Application Data\\Identities\\" + identity.Id +
               "\\Microsoft\\Outlook Express";
    }
};

}  // namespace sampleenv
