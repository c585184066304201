#pragma once

#include <memory>
#include <string>
#include <vector>

// The user profiles registered on the machine and the one of the user who
// runs the program.
namespace mailenv {

class TUser {
public:
    std::string ProfilePath;  // expanded; empty for the default entry
    std::string AccountName;
    std::string KeyName;  // SID text (NT), user name (9x) or ".default"
};

class TUserList {
public:
    // Lists the profiles as the given Windows version code stores them.
    explicit TUserList(int winVersion);
    TUserList();  // for the running Windows
    TUserList(const TUserList&) = delete;
    TUserList& operator=(const TUserList&) = delete;

    void Refresh();
    void Clear();
    // Appends an entry and answers its index.
    int AddUser(const std::string& accountName, const std::string& keyName, const std::string& profilePath);

    int Count() const { return static_cast<int>(items_.size()); }
    const TUser& Items(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    // The running user's entry; always there after Refresh, throws std::out_of_range after Clear.
    const TUser& Current() const;

private:
    int winVersion_;
    std::vector<std::unique_ptr<TUser>> items_;
    int currentIndex_ = -1;
};

// The account name of an NT SID text through the profile list; "" for short,
// well-known SIDs, malformed texts and SIDs no account is known for.
std::string SidStringToAccountName(const std::string& sid);

// The one list of the program, built on first use.
TUserList& Users();

}  // namespace mailenv
