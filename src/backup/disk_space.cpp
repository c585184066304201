#include "backup/disk_space.h"

#include <sys/statvfs.h>

#include <cstdio>

#include "platform/windows_paths.h"

namespace backup {

std::optional<std::uint64_t> FreeSpace(const std::filesystem::path& hostPath) {
    struct statvfs info;
    if (hostPath.empty() || ::statvfs(hostPath.c_str(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::uint64_t FolderTreeSize(const std::filesystem::path& hostFolder) {
    std::uint64_t total = 0;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator entry(hostFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code sizeError;
        if (entry->is_regular_file(sizeError)) {
            const std::uintmax_t size = entry->file_size(sizeError);
            if (!sizeError)
                total += size;
        }
    }
    return total;
}

std::string ByteCountText(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " bytes";
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    for (; value >= 1024 && unit + 1 < std::size(units); ++unit)
        value /= 1024;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::optional<std::string> DiskFullReason(const std::string& folder, std::uint64_t needed, const std::string& failure) {
    const std::optional<std::uint64_t> free = FreeSpace(platform::ToHostPath(folder));
    if (!free || *free >= needed)
        return std::nullopt;
    return "The disk of the backup folder \"" + folder + "\" is full: the archive needed about " +
           ByteCountText(needed) + ", but only " + ByteCountText(*free) + " are free there (" + failure +
           "). Free some space on that disk or choose another backup folder, then back up again.";
}

}  // namespace backup
