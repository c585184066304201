#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/file_descriptor.h"

namespace restore {

// Writes what is written on the file system holding a folder out to the disk
// while the work that writes it goes on, so that the flush a restore needs
// before its swaps finds little left to do: the disk works while the
// processors unpack. Stops (and waits for its last flush) when it goes.
class BackgroundFlush {
public:
    explicit BackgroundFlush(const std::filesystem::path& folder);
    ~BackgroundFlush();
    BackgroundFlush(const BackgroundFlush&) = delete;
    BackgroundFlush& operator=(const BackgroundFlush&) = delete;

private:
    void Run();

    const platform::FileDescriptor folder_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread flusher_;
};

}  // namespace restore
