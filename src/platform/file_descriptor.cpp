/*
 * Keeps raw POSIX descriptors from leaking, and has two loops that turn partial reads and writes
 * into whole ones.
 */
#include "platform/file_descriptor.h"

#include <unistd.h>
#include <cerrno>

namespace platform {

FileDescriptor::~FileDescriptor() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool FileDescriptor::Close() {
    const int descriptor = descriptor_;
    // Forgotten before closing, so the destructor cannot close the same number again, even when
    // this close reports a failure.
    descriptor_ = -1;
    return ::close(descriptor) == 0;
}

bool WriteFully(int descriptor, std::span<const std::byte> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

std::optional<std::size_t> ReadFully(int descriptor, std::span<std::byte> buffer) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(descriptor, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        // End of file: the shorter count goes back, so 10 bytes left for a 16-byte buffer return
        // 10.
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

}  // namespace platform
