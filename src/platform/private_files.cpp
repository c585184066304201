/*
 * Creates, writes and reads files and folders closed to other accounts. WritePrivateFile gets its
 * temporary file from CreateFileBeside, while ReadPrivateFile opens the file first and examines
 * the open descriptor, so the checks and the bytes concern the same file. The making and writing
 * functions report failure by their return value; reading throws through Refuse, except for a
 * missing file.
 */
#include "platform/private_files.h"

#include "platform/file_descriptor.h"
#include "platform/wipe_secret.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// 65536 bytes, checked before the read buffer is allocated; a file of exactly this size is still
// accepted.
constexpr off_t kLargestPrivateFile = 64 * 1024;

bool OwnAndClosed(const struct stat& status) {
    // Any permission bit for the group or others fails the test: 0600 and 0700 pass, 0640 does
    // not.
    return status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

// A rename lasts through a crash only once the folder holding it is synced.
void SyncFolder(const std::filesystem::path& folder) {
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is not passed on: the rename has already taken place, so the new contents are
    // there either way.
    if (descriptor.Get() >= 0)
        ::fsync(descriptor.Get());
}

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

[[noreturn]] void Refuse(const std::filesystem::path& file, const std::string& reason) {
    throw EPrivateFileError("the file \"" + file.string() + "\" " + reason);
}

}  // namespace

bool MakePrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty())
        return false;
    std::filesystem::path level;
    for (const std::filesystem::path& component : folder) {
        level /= component;
        // A level that already exists is passed over with its mode unchanged; 0700 applies to the
        // ones created here.
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // Examines the final folder itself, since EEXIST above says neither what kind of entry exists
    // nor whose it is. O_NOFOLLOW makes the open fail if the last component is a link.
    FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    return descriptor.Get() >= 0 && ::fstat(descriptor.Get(), &status) == 0 && S_ISDIR(status.st_mode) &&
           OwnAndClosed(status);
}

int CreateFileBeside(const std::filesystem::path& file, std::filesystem::path& created) {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    if (file.filename().empty() || sodium_init() < 0)
        return -1;
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%08x.tmp", randombytes_random(), randombytes_random());
        std::filesystem::path candidate = file;
        candidate += suffix;
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            created = std::move(candidate);
            return descriptor;
        }
        // Only a name already taken is worth another random suffix; any other error would come
        // again.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool WritePrivateFile(const std::filesystem::path& file, std::string_view contents) {
    std::filesystem::path temporary;
    FileDescriptor descriptor(CreateFileBeside(file, temporary));
    if (descriptor.Get() < 0)
        return false;
    const bool written =
        WriteFully(descriptor.Get(), std::as_bytes(std::span(contents))) && ::fsync(descriptor.Get()) == 0;
    // The order matters: the descriptor is closed even after a failed write, and the rename is
    // reached only when writing, syncing and closing all succeeded. Otherwise the temporary file
    // is removed.
    if (!descriptor.Close() || !written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(file.parent_path());
    return true;
}

std::optional<std::string> ReadPrivateFile(const std::filesystem::path& file) {
    // O_NOFOLLOW turns a link into ELOOP, and O_NONBLOCK keeps the open from waiting when the name
    // is a pipe without a writer.
    FileDescriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.Get() < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        if (errno == ELOOP)
            Refuse(file, "is a link");
        Refuse(file, std::string("cannot be opened: ") + std::strerror(errno));
    }
    struct stat status {};
    if (::fstat(descriptor.Get(), &status) != 0)
        Refuse(file, std::string("cannot be examined: ") + std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        Refuse(file, "is not a regular file");
    // OwnAndClosed tests the owner too; asking here first gives that case its own message and
    // leaves only the mode for the next check.
    if (status.st_uid != ::geteuid())
        Refuse(file, "belongs to another account");
    if (!OwnAndClosed(status))
        Refuse(file, "is open to other accounts (mode " + ModeText(status.st_mode) + ")");
    if (status.st_size > kLargestPrivateFile)
        Refuse(file, "is far larger than it can be");

    std::string contents(static_cast<std::size_t>(status.st_size), '\0');
    const auto got = ReadFully(descriptor.Get(), std::as_writable_bytes(std::span(contents)));
    if (!got || *got != contents.size()) {
        // The reason is put together before the wipe, because a later call may change errno.
        const std::string reason = got ? "it changed while it was read" : std::strerror(errno);
        WipeSecret(contents);
        Refuse(file, "cannot be read: " + reason);
    }
    return contents;
}

}  // namespace platform
