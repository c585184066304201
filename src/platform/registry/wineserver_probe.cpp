/*
 * Finds out whether a wineserver is serving a prefix by testing the lock on its lock file, without
 * starting or contacting a server. WineserverRunning derives the server folder's name from the
 * prefix folder's identity and tries it under each candidate root and folder until LockIsHeld
 * finds a held lock. Whatever cannot be read or opened counts as no server there.
 */
#include "platform/registry/wineserver_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace platform::registry {

namespace {

bool LockIsHeld(const std::filesystem::path& lockFile) {
    int descriptor = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return false;
    // F_GETLK places no lock. It reports a conflicting one, or sets l_type to F_UNLCK when there
    // is none; zero start and length cover the whole file. Locks of this very process are not
    // reported.
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    bool held = fcntl(descriptor, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    close(descriptor);
    return held;
}

// The folder name Wine recorded in the prefix, if it is a plain name; it is
// outside input, so anything that could lead elsewhere is ignored.
std::string RecordedServerFolder(const std::filesystem::path& prefixRoot) {
    std::ifstream in(prefixRoot / "wineserver");
    std::string name;
    if (!std::getline(in, name) || name.empty() || name.size() > 255)
        return {};
    if (name == "." || name == ".." || name.find('/') != std::string::npos)
        return {};
    return name;
}

}  // namespace

bool WineserverRunning(const std::filesystem::path& prefixRoot) {
    struct stat status {};
    // stat follows links, so a prefix reached through a symlink gives the numbers of the real
    // folder.
    if (stat(prefixRoot.c_str(), &status) != 0)
        return false;
    char serverName[64];
    // Device 0x803 and inode 0x1a2b give "server-803-1a2b".
    std::snprintf(serverName, sizeof serverName, "server-%llx-%llx", static_cast<unsigned long long>(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));

    std::vector<std::filesystem::path> temporaryRoots{"/tmp"};
    if (const char* configured = std::getenv("TMPDIR"); configured && *configured && temporaryRoots[0] != configured)
        temporaryRoots.emplace_back(configured);
    std::vector<std::string> folders{".wine-" + std::to_string(getuid())};
    if (std::string recorded = RecordedServerFolder(prefixRoot); !recorded.empty())
        folders.push_back(recorded);

    for (const auto& root : temporaryRoots)
        for (const auto& folder : folders)
            if (LockIsHeld(root / folder / serverName / "lock"))
                return true;
    return false;
}

}  // namespace platform::registry
