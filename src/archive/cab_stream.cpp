#include "archive/cab_stream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "archive/cab_error.h"
#include "archive/cab_host_path.h"

namespace archive {

namespace {

constexpr std::uint16_t kModeCreated = 0xFFFF;
constexpr std::uint16_t kModeWrite = 0x0001;
constexpr std::uint16_t kModeRead = 0x0000;
constexpr std::uint16_t kShareNone = 0x0010;
constexpr std::uint16_t kShareReadWrite = 0x0040;

}  // namespace

TCustomFileStream::TCustomFileStream(const std::string& fileName, int flags, std::uint16_t& mode)
    : fileName_(fileName) {
    const std::string host = CabHostPath(fileName).string();
    if (flags & kOpenCreate) {
        EnsureFileFolder(fileName);
        handle_ = ::open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (handle_ < 0)
            throw EFileStreamError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
        mode = kModeCreated;
        return;
    }
    // The host has no share modes; the mode word still tells what was asked.
    const std::uint16_t sharing = (flags & kOpenExclusive) ? kShareNone : kShareReadWrite;
    const bool writeOnly = (flags & kOpenWriteOnly) != 0;
    handle_ = ::open(host.c_str(), (writeOnly ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (handle_ < 0)
        throw EFileStreamError("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
    mode = (writeOnly ? kModeWrite : kModeRead) | sharing;
}

TCustomFileStream::~TCustomFileStream() {
    if (handle_ >= 0) ::close(handle_);
}

std::int64_t TCustomFileStream::Read(void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(handle_, bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return done == 0 ? -1 : static_cast<std::int64_t>(done);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t TCustomFileStream::Write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(handle_, bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return done == 0 ? -1 : static_cast<std::int64_t>(done);
        done += static_cast<std::size_t>(put);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t TCustomFileStream::Seek(std::int64_t distance, int origin) {
    int whence = SEEK_SET;
    if (origin == kSeekFromCurrent) whence = SEEK_CUR;
    if (origin == kSeekFromEnd) whence = SEEK_END;
    return ::lseek(handle_, static_cast<off_t>(distance), whence);
}

TCabStream::~TCabStream() { CloseAll(); }

int TCabStream::OpenFile(const std::string& fileName, int flags, std::uint16_t* mode) {
    std::uint16_t usedMode = 0;
    auto stream = std::make_unique<TCustomFileStream>(fileName, flags, usedMode);
    const int handle = stream->Handle();
    streams_.push_back(std::move(stream));
    if (mode) *mode = usedMode;
    return handle;
}

TCustomFileStream* TCabStream::FindStream(int handle) const {
    for (const auto& stream : streams_)
        if (stream->Handle() == handle) return stream.get();
    return nullptr;
}

void TCabStream::CloseFile(int handle) {
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
        if ((*it)->Handle() == handle) {
            streams_.erase(it);
            return;
        }
    }
    throw ECabError("File Handle not valid");
}

void TCabStream::CloseAll() { streams_.clear(); }

void EnsureFileFolder(const std::string& fileName) {
    const auto folder = CabHostPath(fileName).parent_path();
    if (folder.empty()) return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
}

}  // namespace archive
