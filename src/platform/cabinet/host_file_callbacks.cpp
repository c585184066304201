/*
 * Serves the cabinet library's file callbacks directly from POSIX file descriptors. Both callback
 * shapes share two helpers: opening goes through OpenHost, reading and writing through Transfer.
 * The shape with an error pointer copies errno out right after the system call, while the shorter
 * one leaves errno as it stands. No state is kept between calls beyond the descriptor itself. The
 * DOS conversions at the end pack a host time into two 16-bit words and unpack it again.
 */
#include "platform/cabinet/host_file_callbacks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::cabinet::host_files {

namespace {

// Doubles as the failure result of both Read and Write shapes, so a request for exactly this many
// bytes could not be told from a failure.
constexpr unsigned kFailedTransfer = static_cast<unsigned>(-1);

int HostFlags(int flags) {
    // Keeps the descriptor from leaking into programs this process starts with exec.
    int host = O_CLOEXEC;
    // The access mode is a number in the low two bits, not a set of flags, so it is masked out and
    // compared whole.
    switch (flags & 3) {
    case CRT_O_WRONLY: host |= O_WRONLY; break;
    case CRT_O_RDWR: host |= O_RDWR; break;
    default: host |= O_RDONLY; break;
    }
    if (flags & CRT_O_CREAT)
        host |= O_CREAT;
    if (flags & CRT_O_TRUNC)
        host |= O_TRUNC;
    if (flags & CRT_O_EXCL)
        host |= O_EXCL;
    if (flags & CRT_O_APPEND)
        host |= O_APPEND;
    return host;
}

// Only regular files: opening a FIFO or a device named by a cabinet could
// block for ever or read without end. O_NONBLOCK keeps the open itself from
// waiting; it is taken off again once the file is known to be regular.
std::intptr_t OpenHost(const char* path, int flags, int permission) {
    // A permission of 0 means none was given and counts as writable. The mode matters only when
    // the open creates the file, and the umask still narrows it.
    mode_t mode = (permission & CRT_S_IWRITE) || permission == 0 ? 0644 : 0444;
    int fd;
    do
        fd = ::open(path, HostFlags(flags) | O_NONBLOCK, mode);
    while (fd == -1 && errno == EINTR);
    if (fd == -1)
        return -1;
    struct stat status {};
    // The check looks at the open descriptor, not the path, so it describes the very file that
    // will be used even if the name changes hands meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        // Set after the close, which may change errno itself; the callers pass this value on.
        errno = EINVAL;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

unsigned Transfer(std::intptr_t handle, void* buffer, unsigned count, bool writing) {
    auto* bytes = static_cast<char*>(buffer);
    unsigned done = 0;
    // One system call may move fewer bytes than asked, so the loop goes on from where it stopped.
    // With count 10, steps of 6 and 4 return 10; steps of 6 and 0 return 6.
    while (done < count) {
        ssize_t step = writing ? ::write(static_cast<int>(handle), bytes + done, count - done)
                               : ::read(static_cast<int>(handle), bytes + done, count - done);
        if (step < 0 && errno == EINTR)
            continue;
        // Bytes moved by earlier steps are not reported, although the file position has already
        // advanced past them.
        if (step < 0)
            return kFailedTransfer;
        // For a read this is the end of the file, and the short count tells the caller so.
        if (step == 0)
            break;
        done += static_cast<unsigned>(step);
    }
    return done;
}

}  // namespace

void* Allocate(std::uint32_t size) {
    return std::malloc(size);
}
void Free(void* memory) {
    std::free(memory);
}

std::intptr_t Open(char* path, int flags, int permission, int* error, void*) {
    std::intptr_t handle = OpenHost(path, flags, permission);
    *error = handle == -1 ? errno : 0;
    return handle;
}

unsigned Read(std::intptr_t handle, void* buffer, unsigned count, int* error, void*) {
    unsigned done = Transfer(handle, buffer, count, false);
    *error = done == kFailedTransfer ? errno : 0;
    return done;
}

// Unlike Read, where a short count is a normal end of file, any short count is treated as an error
// here.
unsigned Write(std::intptr_t handle, void* buffer, unsigned count, int* error, void*) {
    unsigned done = Transfer(handle, buffer, count, true);
    *error = done != count ? errno : 0;
    return done;
}

int Close(std::intptr_t handle, int* error, void*) {
    int result = ::close(static_cast<int>(handle));
    *error = result == 0 ? 0 : errno;
    return result;
}

// The origin goes to lseek unchanged, so callers use its numbering: 0 is the start of the file, as
// in ReaderIo::SeekTo.
long Seek(std::intptr_t handle, long distance, int origin, int* error, void*) {
    off_t position = ::lseek(static_cast<int>(handle), distance, origin);
    *error = position < 0 ? errno : 0;
    return static_cast<long>(position);
}

int Delete(char* path, int* error, void*) {
    int result = ::unlink(path);
    *error = result == 0 ? 0 : errno;
    return result;
}

bool TemporaryFile(char* name, int size, void*) {
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder && *folder ? folder : "/tmp") + "/cabinet-XXXXXX";
    // Tested before the file is created, so a name buffer that is too small leaves no stray file
    // behind. The extra 1 is the terminating zero.
    if (pattern.size() + 1 > static_cast<std::size_t>(size))
        return false;
    int fd = ::mkstemp(pattern.data());
    if (fd == -1)
        return false;
    ::close(fd);
    // Only now does the pattern hold the real name: mkstemp has replaced the six X characters in
    // place.
    std::memcpy(name, pattern.c_str(), pattern.size() + 1);
    return true;
}

std::intptr_t OpenInfo(char* path, std::uint16_t* date, std::uint16_t* time, std::uint16_t* attributes, int* error,
                       void*) {
    std::intptr_t handle = OpenHost(path, CRT_O_RDONLY, 0);
    if (handle == -1) {
        *error = errno;
        return -1;
    }
    struct stat status {};
    if (::fstat(static_cast<int>(handle), &status) == 0) {
        ToDosDateTime(status.st_mtime, *date, *time);
        *attributes = A_ARCH | ((status.st_mode & S_IWUSR) ? 0 : A_RDONLY);
    }
    *error = 0;
    return handle;
}

int FilePlaced(PCCAB, char*, long, bool, void*) {
    return 0;
}

std::intptr_t Open(char* path, int flags, int permission) {
    return OpenHost(path, flags, permission);
}

unsigned Read(std::intptr_t handle, void* buffer, unsigned count) {
    return Transfer(handle, buffer, count, false);
}

unsigned Write(std::intptr_t handle, void* buffer, unsigned count) {
    return Transfer(handle, buffer, count, true);
}

int Close(std::intptr_t handle) {
    return ::close(static_cast<int>(handle));
}

long Seek(std::intptr_t handle, long distance, int origin) {
    return static_cast<long>(::lseek(static_cast<int>(handle), distance, origin));
}

// Packs year, month and day as 7, 4 and 5 bits, and hour, minute and half seconds as 5, 6 and 5.
// For 2024-03-15 13:45:31 the date is 44, 3, 15 = 22639 and the time 13, 45, 15 = 28079, which
// unpacks to 13:45:30.
void ToDosDateTime(std::time_t when, std::uint16_t& date, std::uint16_t& time) {
    std::tm local{};
    localtime_r(&when, &local);
    int year = local.tm_year + 1900;
    if (year < 1980) {
        // Earlier times become 1 January 1980, midnight, the first moment the format can hold.
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    // Seven bits hold at most 127 years after 1980; a larger year would lose its top bit in the
    // cast.
    if (year > 2107)
        year = 2107;
    date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    time = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

std::time_t FromDosDateTime(std::uint16_t date, std::uint16_t time) {
    std::tm local{};
    local.tm_year = ((date >> 9) & 0x7F) + 80;
    // A month or day of 0 is not refused: mktime normalises it, so a date of 0 comes out as 30
    // November 1979.
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = (time >> 11) & 0x1F;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    // Leaves it to mktime to find out whether daylight saving time applied on that date.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace platform::cabinet::host_files
