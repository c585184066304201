#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <utility>

namespace platform {

namespace {

constexpr int kAttempts = 8;

enum class Taking { Taken, Busy, PassedOver };

// The lock file is removed by the run that ends while it still holds it, so
// a lock taken on a file no longer at its name is worth nothing: try again.
Taking TakeLockFile(const std::filesystem::path& file, int& taken) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return Taking::PassedOver;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor);
            return Taking::Busy;
        }
        struct stat opened {};
        struct stat named {};
        if (::fstat(descriptor, &opened) == 0 && ::lstat(file.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino) {
            taken = descriptor;
            return Taking::Taken;
        }
        ::close(descriptor);
    }
    return Taking::Busy;
}

}  // namespace

RunLock::RunLock(const std::vector<std::filesystem::path>& folders) {
    for (const std::filesystem::path& folder : folders) {
        // A second lock on the same file would be refused by the first.
        std::error_code error;
        if (std::any_of(files_.begin(), files_.end(), [&](const LockedFile& held) {
                return std::filesystem::equivalent(held.file.parent_path(), folder, error);
            }))
            continue;
        const std::filesystem::path file = folder / kRunLockFileName;
        int descriptor = -1;
        switch (TakeLockFile(file, descriptor)) {
        case Taking::Taken: files_.push_back({file, descriptor}); break;
        case Taking::PassedOver: break;
        case Taking::Busy:
            Release();
            busyFolder_ = folder;
            return;
        }
    }
}

RunLock::~RunLock() {
    Release();
}

RunLock::RunLock(RunLock&& other) noexcept
    : files_(std::exchange(other.files_, {})), busyFolder_(std::move(other.busyFolder_)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        Release();
        files_ = std::exchange(other.files_, {});
        busyFolder_ = std::move(other.busyFolder_);
    }
    return *this;
}

// Removed while still locked, so that no run takes the file just before it goes.
void RunLock::Release() {
    for (const LockedFile& held : files_) {
        ::unlink(held.file.c_str());
        ::close(held.descriptor);
    }
    files_.clear();
}

}  // namespace platform
