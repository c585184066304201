#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/file_attributes.h"

namespace platform {

// File operations on Windows paths (mapped as windows_paths.h describes),
// answering as the Windows calls of the same names do: false or empty on any
// failure, never an exception.

struct FileEntry {
    std::string Name;
    uint32_t Attributes = 0;
    uint64_t Size = 0;  // 0 for folders
    std::int64_t ModifiedUnixTime = 0;
};

// The directory search "*.*" in folder: every entry but "." and "..", folders
// only when includeFolders, sorted by name in byte order so that a walk is the
// same on every run. Entries that vanish while listing and links that lead
// nowhere are left out. Empty when the folder cannot be read. When given,
// cause receives why the folder or one of its entries could not be read (a
// listing that misses no entry leaves it empty), since a caller that copies a
// tree must not take an unreadable folder for an empty one.
std::vector<FileEntry> FindFiles(std::string_view folder, bool includeFolders, std::error_code* cause = nullptr);

bool FileExists(std::string_view path);  // a file, not a folder
bool DirectoryExists(std::string_view path);
bool CreateDirectory(std::string_view path);   // one level; the parent must exist
bool ForceDirectories(std::string_view path);  // every missing level; true when it exists after
bool DeleteFile(std::string_view path);        // fails on a read-only file and on a folder
bool RemoveDirectory(std::string_view path);   // empty folder only

// Copies what is left of the open file source, from its position to its
// end, to the open file destination at its position, in the kernel; both
// positions move on. False on an error, with errno telling it.
bool CopyContents(int source, int destination);

// What a copy carries besides the contents and the modification time.
enum class CopiedAttributes {
    FromSource,   // the source's read-only, hidden and system
    ArchiveOnly,  // none: a fresh file, or a replaced one cleared of hidden and system
};

// Copies a host file in the kernel and keeps its modification time. Only a
// regular file is copied: a pipe, a device or a socket could block the copy or
// never let it end. Refuses, as Windows does, a read-only or folder
// destination and a destination that is the source itself; with failIfExists
// an existing destination is left alone and the call fails. A copy that
// breaks off midway removes the partial destination. When given, cause
// receives why a copy failed (it is cleared on success).
bool CopyHostFile(const std::filesystem::path& source, const std::filesystem::path& destination, bool failIfExists,
                  CopiedAttributes attributes = CopiedAttributes::FromSource, std::error_code* cause = nullptr);

// CopyHostFile on Windows paths, carrying the source's attributes.
bool CopyFile(std::string_view source, std::string_view destination, bool failIfExists);

}  // namespace platform
