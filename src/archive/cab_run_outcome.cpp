#include "archive/cab_run_outcome.h"

namespace archive {

void TCabRunOutcome::Clear() {
    std::lock_guard lock(mutex_);
    failed_ = false;
    lastError_.clear();
}

void TCabRunOutcome::Fail(const std::string& message) {
    std::lock_guard lock(mutex_);
    if (failed_) return;
    failed_ = true;
    lastError_ = message;
}

bool TCabRunOutcome::Failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

std::string TCabRunOutcome::LastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace archive
