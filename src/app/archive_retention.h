#pragma once

#include <string>
#include <vector>

namespace app {

struct RetentionResult {
    std::vector<std::string> Removed;     // file names, oldest last
    std::vector<std::string> NotRemoved;  // due for removal, but the deletion failed
};

// Keeps the newest keep archives of folder (a Windows path) and deletes the
// older ones, newest first by the backup time in their names: a copy written
// today of an old backup is as old as its name. Only complete archives
// of this program are counted or touched: a name MakeBackupFileName gives
// (".qvx" or ".pak"), a regular file that begins as a cabinet or an encrypted
// archive does. keptArchive (a file name) is kept whatever its place.
RetentionResult RemoveOldArchives(const std::string& folder, int keep, const std::string& keptArchive);

}  // namespace app
