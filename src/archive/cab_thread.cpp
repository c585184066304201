/*
 * Starts the worker thread and joins it.
 */
#include "archive/cab_thread.h"

namespace archive {

void TCabThread::Start() {
    thread_ = std::thread([this] { Execute(); });
}

void TCabThread::WaitFor() {
    // A thread that joined itself would deadlock.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

}  // namespace archive
