#include "platform/file_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdio>

#include "platform/hex_text.h"
#include "platform/windows_paths.h"

namespace platform {

namespace {

// Wine keeps hidden and system as the text "0x<hex>" in this attribute (the
// text Samba puts at the head of its own binary form) and ignores other bits.
constexpr const char* kDosAttributeName = "user.DOSATTRIB";
constexpr uint32_t kStoredBits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

uint32_t ParseDosAttribute(const char* data, size_t length) {
    if (length < 3 || data[0] != '0' || data[1] != 'x')
        return 0;
    uint32_t value = 0;
    for (size_t index = 2; index < length && data[index] != '\0'; ++index) {
        const int digit = HexDigitValue(data[index]);
        if (digit < 0)
            return 0;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return value & kStoredBits;
}

// Wine shows every file whose name starts with a dot as hidden.
bool IsDotName(const std::filesystem::path& hostPath) {
    std::string name = hostPath.filename().string();
    if (name.empty())
        name = hostPath.parent_path().filename().string();
    return name.size() > 1 && name[0] == '.' && name != "..";
}

// Read without changing it: umask() itself would race with other threads.
mode_t ProcessUmask() {
    mode_t mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        unsigned value;
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

// Hidden and system as recorded for the file; 0 when there is no record.
uint32_t StoredAttributes(const std::filesystem::path& hostPath) {
    char data[64];
    const ssize_t length = ::getxattr(hostPath.c_str(), kDosAttributeName, data, sizeof data);
    return length > 0 ? ParseDosAttribute(data, static_cast<size_t>(length)) : 0;
}

}  // namespace

std::optional<uint32_t> GetHostFileAttributes(const std::filesystem::path& hostPath) {
    struct stat info;
    if (hostPath.empty() || ::stat(hostPath.c_str(), &info) != 0)
        return std::nullopt;
    uint32_t attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(info.st_mode & kAnyWrite))
        attributes |= FILE_ATTRIBUTE_READONLY;
    attributes |= StoredAttributes(hostPath);
    if (IsDotName(hostPath))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

bool SetHostFileAttributes(const std::filesystem::path& hostPath, uint32_t attributes) {
    struct stat info;
    if (hostPath.empty() || ::stat(hostPath.c_str(), &info) != 0)
        return false;
    // As Wine: read-only never takes write access from a folder, and clearing
    // it gives write access to whoever may read, within the umask.
    mode_t current = info.st_mode & 07777;
    mode_t wanted = current;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        if (!S_ISDIR(info.st_mode))
            wanted &= ~kAnyWrite;
    } else if (!(wanted & kAnyWrite)) {
        wanted |= (S_IRUSR | S_IWUSR | ((wanted & (S_IRGRP | S_IROTH)) >> 1)) & ~ProcessUmask();
    }

    const uint32_t stored = attributes & kStoredBits;
    if (StoredAttributes(hostPath) != stored) {
        // Only a file its owner may write takes a new record, so a read-only
        // file is opened up for the moment.
        if (!(current & S_IWUSR) && ::chmod(hostPath.c_str(), current | S_IWUSR) == 0)
            current |= S_IWUSR;
        // A file system without extended attributes cannot keep hidden or
        // system; like Wine, the call still succeeds with what it could keep.
        if (stored) {
            char text[16];
            const int length = std::snprintf(text, sizeof text, "0x%x", stored);
            ::setxattr(hostPath.c_str(), kDosAttributeName, text, static_cast<size_t>(length), 0);
        } else {
            ::removexattr(hostPath.c_str(), kDosAttributeName);
        }
    }
    return wanted == current || ::chmod(hostPath.c_str(), wanted) == 0;
}

bool SetOrdinaryMode(const std::filesystem::path& hostPath) {
    struct stat info;
    if (hostPath.empty() || ::lstat(hostPath.c_str(), &info) != 0)
        return false;
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
        return false;
    const mode_t wanted = (S_ISDIR(info.st_mode) ? 0777 : 0666) & ~ProcessUmask();
    return (info.st_mode & 07777) == wanted || ::chmod(hostPath.c_str(), wanted) == 0;
}

std::optional<uint32_t> GetFileAttributes(std::string_view path) {
    return GetHostFileAttributes(ToHostPath(path));
}

bool SetFileAttributes(std::string_view path, uint32_t attributes) {
    return SetHostFileAttributes(ToHostPath(path), attributes);
}

}  // namespace platform
