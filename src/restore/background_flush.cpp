#include "restore/background_flush.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>

namespace restore {

namespace {

// Short enough that little is left unwritten when the work ends, long enough
// that a flush finding nothing new costs nothing.
constexpr std::chrono::milliseconds kPause(50);

}  // namespace

BackgroundFlush::BackgroundFlush(const std::filesystem::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
        flusher_ = std::thread([this, descriptor] { Run(descriptor); });
}

BackgroundFlush::~BackgroundFlush() {
    if (!flusher_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_one();
    flusher_.join();
}

void BackgroundFlush::Run(int descriptor) {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        ::syncfs(descriptor);
        lock.lock();
        stop_.wait_for(lock, kPause, [this] { return stopping_; });
    }
    ::close(descriptor);
}

}  // namespace restore
