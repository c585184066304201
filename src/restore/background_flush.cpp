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

BackgroundFlush::BackgroundFlush(const std::filesystem::path& folder)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (folder_.Get() >= 0)
        flusher_ = std::thread([this] { Run(); });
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

void BackgroundFlush::Run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        ::syncfs(folder_.Get());
        lock.lock();
        stop_.wait_for(lock, kPause, [this] { return stopping_; });
    }
}

}  // namespace restore
