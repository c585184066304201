#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backup {

// A file the archive takes from its place instead of from the staging
// folder: nothing of it is staged, so a backup never needs the data's room
// twice, nor a link per file made, listed and removed again.
struct FileFromPlace {
    std::string Source;  // its Windows path, what a problem names
    // As text: a path object keeps every component apart, several times the
    // memory, and a backup may hold hundreds of thousands of these.
    std::string HostPath;
    std::string StagedName;  // its name in the archive and the index
    std::uint64_t Size = 0;
    std::int64_t Time = 0;  // last write, seconds since 1970 UTC
    std::uint32_t Attributes = 0;
};

using FilesFromPlace = std::vector<FileFromPlace>;

}  // namespace backup
