#pragma once

#include <mutex>
#include <string>

namespace archive {

// What went wrong during a run on a worker, kept for the owner to read once
// Busy has dropped. The first failure is the one kept.
class TCabRunOutcome {
public:
    void Clear();
    void Fail(const std::string& message);
    bool Failed() const;
    std::string LastError() const;

private:
    mutable std::mutex mutex_;
    bool failed_ = false;
    std::string lastError_;
};

}  // namespace archive
