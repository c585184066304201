/*
 * Records the first failure of a run behind a mutex, so one thread can write it while another
 * reads. Fail sets the kind and both texts under one lock, and each getter takes the lock for
 * itself. Clear must come before a new run, or the old failure stays and hides later ones.
 */
#include "archive/cab_run_outcome.h"

#include "archive/cab_error.h"

namespace archive {

TCabFailureKind FailureKindOf(const std::exception& failure) {
    return dynamic_cast<const EFileStreamError*>(&failure) ? TCabFailureKind::FileAccess : TCabFailureKind::Other;
}

void TCabRunOutcome::Clear() {
    std::lock_guard lock(mutex_);
    kind_ = TCabFailureKind::None;
    lastError_.clear();
    detail_.clear();
}

void TCabRunOutcome::Fail(TCabFailureKind kind, const std::string& message, const std::string& detail) {
    std::lock_guard lock(mutex_);
    if (kind_ != TCabFailureKind::None)
        return;
    kind_ = kind;
    lastError_ = message;
    detail_ = detail;
}

bool TCabRunOutcome::Failed() const {
    std::lock_guard lock(mutex_);
    return kind_ != TCabFailureKind::None;
}

TCabFailureKind TCabRunOutcome::Kind() const {
    std::lock_guard lock(mutex_);
    return kind_;
}

std::string TCabRunOutcome::LastError() const {
    // The lock is held while the returned copy is made, so the text cannot change halfway.
    std::lock_guard lock(mutex_);
    return lastError_;
}

std::string TCabRunOutcome::Detail() const {
    std::lock_guard lock(mutex_);
    return detail_;
}

}  // namespace archive
