#pragma once

#include <exception>
#include <mutex>
#include <string>

namespace archive {

// What kind of failure ended a run, so a window can word it for the user:
// an archive that is damaged or hostile, a file that could not be opened,
// read or written (a full disk, a folder without rights), or anything else.
enum class TCabFailureKind { None, DamagedArchive, FileAccess, Other };

// The kind of a failure raised as an exception: FileAccess for a file the
// open-file registry could not open or create, Other for the rest.
TCabFailureKind FailureKindOf(const std::exception& failure);

// What went wrong during a run on a worker, kept for the owner to read once
// Busy has dropped. The first failure is the one kept.
class TCabRunOutcome {
public:
    void Clear();
    // detail: for a damaged archive, which check failed and where, without
    // the message's framing ("file entry 3 \"a.txt\": folder 0, block 2: checksum mismatch").
    void Fail(TCabFailureKind kind, const std::string& message, const std::string& detail = {});
    bool Failed() const;
    TCabFailureKind Kind() const;
    std::string LastError() const;
    std::string Detail() const;

private:
    mutable std::mutex mutex_;
    TCabFailureKind kind_ = TCabFailureKind::None;
    std::string lastError_;
    std::string detail_;
};

}  // namespace archive
