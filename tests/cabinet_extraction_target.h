#pragma once

#include "platform/cabinet/entry_name.h"
#include "platform/cabinet/host_file_callbacks.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Opens the file an extraction writes an entry to, below target and only there:
// a name that would leave it is recorded in refused and gets no file (0).
inline std::intptr_t OpenExtractionTarget(const std::filesystem::path& target, const char* storedName,
                                          std::vector<std::string>& refused) {
    auto relative = platform::EntryNameToRelativePath(storedName);
    if (!relative) {
        refused.push_back(storedName);
        return 0;
    }
    std::filesystem::path file = target / *relative;
    std::filesystem::create_directories(file.parent_path());
    std::string path = file;
    namespace cabinet = platform::cabinet;
    const int flags = cabinet::CRT_O_WRONLY | cabinet::CRT_O_CREAT | cabinet::CRT_O_TRUNC | cabinet::CRT_O_BINARY;
    return cabinet::host_files::Open(path.data(), flags, cabinet::CRT_S_IWRITE);
}
