#include "platform/crypto/file_streams.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::crypto {

FileSource::FileSource(const std::filesystem::path& path)
{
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

FileSource::~FileSource()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

std::optional<std::size_t> FileSource::Read(std::span<std::uint8_t> buffer)
{
    if (descriptor_ < 0)
        return std::nullopt;
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t got = ::read(descriptor_, buffer.data() + filled, buffer.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

ReplacingFileSink::ReplacingFileSink(const std::filesystem::path& destination)
    : destination_(destination)
{
    if (destination.filename().empty() || sodium_init() < 0)
        return;
    // A random name beside the destination keeps the final rename on one file
    // system; O_EXCL never reuses a file someone else put there.
    for (int attempt = 0; attempt < 8 && descriptor_ < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%08x%08x.tmp", randombytes_random(), randombytes_random());
        std::filesystem::path candidate = destination;
        candidate += suffix;
        descriptor_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor_ >= 0)
            temporary_ = std::move(candidate);
        else if (errno != EEXIST)
            return;
    }
}

ReplacingFileSink::~ReplacingFileSink()
{
    Discard();
}

bool ReplacingFileSink::Write(std::span<const std::uint8_t> bytes)
{
    if (descriptor_ < 0)
        return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(descriptor_, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        written += static_cast<std::size_t>(put);
    }
    return true;
}

bool ReplacingFileSink::Commit()
{
    if (descriptor_ < 0)
        return false;
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (::close(descriptor) != 0 || ::rename(temporary_.c_str(), destination_.c_str()) != 0) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFileSink::Discard()
{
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
