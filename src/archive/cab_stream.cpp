/*
 * Opens, reads, writes and replaces files for the cabinet library, with the system's descriptor as
 * the handle. TCabStream owns the open TCustomFileStream objects: each way of opening ends in Add,
 * and CloseFile and CommitFile take the object out again through Remove. A replacement is written
 * beside its target and reaches it only through Commit; when the stream is destroyed without that,
 * the temporary file is deleted.
 */
#include "archive/cab_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "archive/cab_error.h"
#include "archive/cab_host_path.h"

namespace archive {

namespace {

// Access and sharing are or-ed together, so a shared write-only open reports 0x0041; the created
// value is a whole word used alone.
constexpr std::uint16_t kModeCreated = 0xFFFF;
constexpr std::uint16_t kModeWrite = 0x0001;
constexpr std::uint16_t kModeRead = 0x0000;
constexpr std::uint16_t kShareNone = 0x0010;
constexpr std::uint16_t kShareReadWrite = 0x0040;

// O_NONBLOCK keeps the open itself from waiting on a FIFO; it is taken off
// again once the file is known to be regular. A file made here is the
// account's own alone from the start: a cabinet may be the plain form of an
// encrypted backup.
int OpenRegularFile(const std::string& fileName, const std::string& host, int flags, const char* verb) {
    // With O_NONBLOCK, opening a FIFO to write fails at once when it has no reader. The 0600
    // applies only when this call makes the file.
    const int handle = ::open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0600);
    if (handle < 0)
        throw EFileStreamError(std::string(verb) + " file \"" + fileName + "\". " + std::strerror(errno));
    struct stat status {};
    // The check is on the open descriptor, not the name, so it holds for the very file that will
    // be used.
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(handle);
        throw EFileStreamError(std::string(verb) + " file \"" + fileName + "\". Not a regular file");
    }
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return handle;
}

}  // namespace

TCustomFileStream::TCustomFileStream(const std::string& fileName, int flags, std::uint16_t& mode)
    : fileName_(fileName) {
    const std::string host = CabHostPath(fileName).string();
    if (flags & kOpenCreate) {
        // A folder that cannot be made is not reported here; the open that follows then fails and
        // throws.
        EnsureFileFolder(fileName);
        handle_ = OpenRegularFile(fileName, host, O_RDWR | O_CREAT | O_TRUNC, "Cannot create");
        mode = kModeCreated;
        return;
    }
    // The host has no share modes; the mode word still tells what was asked.
    const std::uint16_t sharing = (flags & kOpenExclusive) ? kShareNone : kShareReadWrite;
    const bool writeOnly = (flags & kOpenWriteOnly) != 0;
    handle_ = OpenRegularFile(fileName, host, writeOnly ? O_WRONLY : O_RDONLY, "Cannot open");
    mode = (writeOnly ? kModeWrite : kModeRead) | sharing;
}

TCustomFileStream::TCustomFileStream(const std::string& fileName, int descriptor)
    : fileName_(fileName), handle_(descriptor) {}

std::unique_ptr<TCustomFileStream> TCustomFileStream::ReadingAt(const std::string& fileName,
                                                                const std::string& hostPath) {
    return std::make_unique<TCustomFileStream>(fileName, OpenRegularFile(fileName, hostPath, O_RDONLY, "Cannot open"));
}

std::unique_ptr<TCustomFileStream> TCustomFileStream::Replacing(const std::string& fileName,
                                                                const std::filesystem::path& hostPath) {
    std::error_code ignored;
    std::filesystem::create_directories(hostPath.parent_path(), ignored);
    // The temporary file lies in the target's own folder because rename cannot cross file systems.
    // mkostemp writes its chosen letters over the X's, so pattern then holds the real path.
    std::string pattern = (hostPath.parent_path() / ".qvx-XXXXXX").string();
    // mkostemp creates with O_EXCL and mode 0600.
    const int handle = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (handle < 0)
        throw EFileStreamError("Cannot create file \"" + fileName + "\". " + std::strerror(errno));
    auto stream = std::make_unique<TCustomFileStream>(fileName, handle);
    // A non-empty replacement_ marks the stream as uncommitted, both for Commit and for the
    // destructor.
    stream->replacement_ = pattern;
    stream->target_ = hostPath.string();
    return stream;
}

TCustomFileStream::~TCustomFileStream() {
    if (handle_ >= 0)
        ::close(handle_);
    if (!replacement_.empty())
        ::unlink(replacement_.c_str());
}

void TCustomFileStream::Commit() {
    if (replacement_.empty())
        return;
    const int handle = handle_;
    // Given up before closing, so that the destructor cannot close the number again after the
    // system has handed it to another file.
    handle_ = -1;
    const std::string& target = target_;
    // Only a file that replaces another must reach the disk before the
    // rename: a power cut could otherwise leave neither. A new file puts
    // nothing at risk, and syncing each one would cost an unpack of many
    // small files most of its time.
    struct stat existing {};
    // lstat looks at a link itself, as rename will replace the link and not what it points to.
    const bool replaces = ::lstat(target.c_str(), &existing) == 0;
    int failure = !replaces || ::fdatasync(handle) == 0 ? 0 : errno;
    // Some write errors show up only at close. The descriptor is closed after a failed sync too,
    // but the first error is the one kept.
    if (::close(handle) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && ::rename(replacement_.c_str(), target.c_str()) != 0)
        failure = errno;
    if (failure == 0) {
        // After the rename the temporary name is gone, so the destructor must find nothing to
        // unlink.
        replacement_.clear();
        return;
    }
    ::unlink(replacement_.c_str());
    replacement_.clear();
    throw EFileStreamError("Cannot write file \"" + fileName_ + "\". " + std::strerror(failure));
}

std::int64_t TCustomFileStream::Read(void* buffer, std::size_t count) {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    // One read may return less than asked, so it repeats until count is met, the file ends or an
    // error occurs.
    while (done < count) {
        const ssize_t got = ::read(handle_, bytes + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Bytes already read win over the error: a failure after 100 bytes returns 100, and -1
        // means that nothing was read.
        if (got < 0)
            return done == 0 ? -1 : static_cast<std::int64_t>(done);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t TCustomFileStream::Write(const void* buffer, std::size_t count) {
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(handle_, bytes + done, count - done);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure too, or the loop could run forever.
        if (put <= 0)
            return done == 0 ? -1 : static_cast<std::int64_t>(done);
        done += static_cast<std::size_t>(put);
    }
    return static_cast<std::int64_t>(done);
}

std::int64_t TCustomFileStream::Seek(std::int64_t distance, int origin) {
    // An origin that is neither of the two tested below counts from the start.
    int whence = SEEK_SET;
    if (origin == kSeekFromCurrent)
        whence = SEEK_CUR;
    if (origin == kSeekFromEnd)
        whence = SEEK_END;
    return ::lseek(handle_, static_cast<off_t>(distance), whence);
}

TCabStream::~TCabStream() {
    CloseAll();
}

int TCabStream::OpenFile(const std::string& fileName, int flags, std::uint16_t* mode) {
    std::uint16_t usedMode = 0;
    auto stream = std::make_unique<TCustomFileStream>(fileName, flags, usedMode);
    // Reached only after a successful open; on an exception the caller's mode is left alone.
    if (mode)
        *mode = usedMode;
    return Add(std::move(stream));
}

int TCabStream::OpenFileAt(const std::string& fileName, const std::string& hostPath, std::uint16_t* mode) {
    if (mode)
        *mode = kModeRead | kShareReadWrite;
    return Add(TCustomFileStream::ReadingAt(fileName, hostPath));
}

int TCabStream::AdoptFile(const std::string& fileName, int descriptor, std::uint16_t* mode) {
    if (mode)
        *mode = kModeCreated;
    return Add(std::make_unique<TCustomFileStream>(fileName, descriptor));
}

int TCabStream::OpenReplacement(const std::string& fileName, const std::filesystem::path& hostPath) {
    return Add(TCustomFileStream::Replacing(fileName, hostPath));
}

int TCabStream::Add(std::unique_ptr<TCustomFileStream> stream) {
    // Read before the move, which leaves stream empty.
    const int handle = stream->Handle();
    streams_.push_back(std::move(stream));
    return handle;
}

TCustomFileStream* TCabStream::FindStream(int handle) const {
    for (const auto& stream : streams_)
        if (stream->Handle() == handle)
            return stream.get();
    return nullptr;
}

std::unique_ptr<TCustomFileStream> TCabStream::Remove(int handle) {
    for (auto it = streams_.begin(); it != streams_.end(); ++it) {
        if ((*it)->Handle() == handle) {
            auto stream = std::move(*it);
            streams_.erase(it);
            return stream;
        }
    }
    throw ECabError(cab_text::kFileHandleNotValid);
}

void TCabStream::CloseFile(int handle) {
    // The returned owner is dropped at once; its destructor closes the descriptor and deletes an
    // uncommitted replacement.
    Remove(handle);
}

void TCabStream::CommitFile(int handle) {
    // The stream is out of the list before Commit runs, and its temporary owner is destroyed even
    // if Commit throws.
    Remove(handle)->Commit();
}

void TCabStream::CloseAll() {
    streams_.clear();
}

void EnsureFileFolder(const std::string& fileName) {
    // A bare file name has no parent folder, and then there is nothing to make.
    const auto folder = CabHostPath(fileName).parent_path();
    if (folder.empty())
        return;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
}

}  // namespace archive
