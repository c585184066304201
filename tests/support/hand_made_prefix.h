#pragma once

// A small Wine prefix written by hand, without Wine: drive_c with dosdevices\c:
// leading to it, and hives in Wine's format when a test gives their sections.
// It is the current prefix of the code under test while it lives; the prefix
// current before it is current again at its end.
//
//   testsupport::HandMadePrefix prefix("[Environment] 0\n\"TEMP\"=\"C:\\\\Temp\"\n");
//   prefix.MapDevice("z:", "/");
//   testsupport::WriteFile(prefix.DriveC() / "Mail" / "Inbox.dbx", "...");

#include "support/hive_header.h"
#include "support/temporary_folder.h"

#include <filesystem>
#include <string>

namespace testsupport {

// The user's hive of a prefix whose temporary folder is C:\Temp and whose
// user "me" keeps My Documents and Favorites in the usual places.
inline constexpr char kUserWithDocumentsAndFavorites[] = R"([Environment] 0
"TEMP"="C:\\Temp"

[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 0
"Favorites"="C:\\users\\me\\Favorites"
"Personal"="C:\\users\\me\\Documents"
)";

class HandMadePrefix {
public:
    // No hives at all.
    HandMadePrefix();
    // user.reg and system.reg made of the hive header and these sections
    // ("[Key\\\\Path] 0" lines and their values).
    explicit HandMadePrefix(const std::string& userSections, const std::string& machineSections = "");
    ~HandMadePrefix();
    HandMadePrefix(const HandMadePrefix&) = delete;
    HandMadePrefix& operator=(const HandMadePrefix&) = delete;

    // The private folder the prefix lies in, free for a test's other files.
    const std::filesystem::path& Folder() const { return folder_.Path(); }
    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path DriveC() const { return root_ / "drive_c"; }

    // user.reg or system.reg made anew of the hive header, a blank line and sections.
    void WriteHive(Hive hive, const std::string& sections) const;

    // dosdevices/<name> ("d:", "z:", "com1") as a link to target.
    void MapDevice(const std::string& name, const std::filesystem::path& target) const;

private:
    TemporaryFolder folder_;
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

}  // namespace testsupport
