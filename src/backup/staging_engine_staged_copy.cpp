#include "backup/staging_engine_staged_copy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "platform/windows_paths.h"

namespace backup {

namespace {

class Descriptor {
public:
    explicit Descriptor(int value) : value_(value) {}
    ~Descriptor() {
        if (value_ >= 0) ::close(value_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return value_; }
    bool Close() {
        const int value = value_;
        value_ = -1;
        return ::close(value) == 0;
    }

private:
    int value_;
};

// copy_file_range where the file systems allow it, sendfile otherwise.
bool CopyContents(int source, int target) {
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    bool useCopyRange = true;
    while (true) {
        ssize_t copied;
        if (useCopyRange) {
            copied = ::copy_file_range(source, nullptr, target, nullptr, kChunk, 0);
            if (copied < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
                               errno == EPERM)) {
                useCopyRange = false;
                continue;
            }
        } else {
            copied = ::sendfile(target, source, nullptr, kChunk);
        }
        if (copied < 0 && errno == EINTR) continue;
        if (copied <= 0) return copied == 0;
    }
}

// A file left from an earlier run keeps its permissions and Wine's record of
// hidden and system; a staged copy must be archive only.
void MakeArchiveOnly(int descriptor) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(descriptor, 0666 & ~mask);
    ::fremovexattr(descriptor, "user.DOSATTRIB");
}

}  // namespace

StagedCopier::StagedCopier(const std::string& stagingFolder) : hostFolder_(platform::ToHostPath(stagingFolder)) {}

bool StagedCopier::Copy(const std::filesystem::path& hostSource, const std::string& stagedName) const {
    if (hostFolder_.empty()) return false;
    // Non-blocking, so that a pipe put in place of the file cannot hold the walk.
    Descriptor source(::open(hostSource.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat sourceInfo;
    if (source.Get() < 0 || ::fstat(source.Get(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode)) return false;

    const std::filesystem::path target = hostFolder_ / stagedName;
    bool fresh = true;
    int targetDescriptor = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (targetDescriptor < 0 && errno == EEXIST) {
        fresh = false;
        targetDescriptor = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    }
    Descriptor output(targetDescriptor);
    if (output.Get() < 0) return false;
    if (!fresh) MakeArchiveOnly(output.Get());

    const struct timespec times[2] = {sourceInfo.st_atim, sourceInfo.st_mtim};
    if (CopyContents(source.Get(), output.Get()) && ::futimens(output.Get(), times) == 0 && output.Close())
        return true;
    ::unlink(target.c_str());
    return false;
}

}  // namespace backup
