#include "platform/crypto/file_streams.h"

#include "platform/file_descriptor.h"
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::crypto {

FileSource::FileSource(const std::filesystem::path& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return;
    }
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    descriptor_ = descriptor;
    size_ = static_cast<std::uint64_t>(status.st_size);
}

FileSource::~FileSource() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::optional<std::size_t> FileSource::Read(std::span<std::uint8_t> buffer) {
    if (descriptor_ < 0)
        return std::nullopt;
    return ReadFully(descriptor_, std::as_writable_bytes(buffer));
}

ReplacingFileSink::ReplacingFileSink(const std::filesystem::path& destination) : destination_(destination) {
    // Beside the destination, the final rename stays on one file system; only
    // this account may open what is written, which may be a decrypted archive.
    descriptor_ = CreateFileBeside(destination, temporary_);
}

ReplacingFileSink::~ReplacingFileSink() {
    Discard();
}

bool ReplacingFileSink::Write(std::span<const std::uint8_t> bytes) {
    return descriptor_ >= 0 && WriteFully(descriptor_, std::as_bytes(bytes));
}

bool ReplacingFileSink::Commit() {
    if (descriptor_ < 0)
        return false;
    const int descriptor = descriptor_;
    descriptor_ = -1;
    // Synced first, so that after a crash the name holds all of it or the old file.
    const bool synced = ::fsync(descriptor) == 0;
    if (::close(descriptor) != 0 || !synced || ::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFileSink::Discard() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace platform::crypto
