#pragma once

// The result of one step of reading a cabinet: done, or the error code
// together with which check failed, in words ("file entry 12: folder 7 of
// 2"), so every refusal says why and a test can tell its checks apart.

#include <sstream>
#include <string>
#include <utility>

#include "platform/cabinet/fdi.h"

namespace platform::cabinet {

class ReadOutcome {
public:
    static ReadOutcome Done() { return ReadOutcome(); }
    ReadOutcome(FDIERROR code, std::string detail) : code_(code), detail_(std::move(detail)) {}

    bool Failed() const { return code_ != FDIERROR_NONE; }
    FDIERROR Code() const { return code_; }
    const std::string& Detail() const { return detail_; }

    // The same failure with where it happened put in front ("folder 2, ").
    ReadOutcome In(const std::string& where) const { return Failed() ? ReadOutcome(code_, where + detail_) : *this; }

private:
    ReadOutcome() = default;

    FDIERROR code_ = FDIERROR_NONE;
    std::string detail_;
};

// A detail from its parts: Words("file entry ", 12, ": folder ", 7, " of ", 2).
template <typename... Parts>
std::string Words(const Parts&... parts) {
    std::ostringstream text;
    (text << ... << parts);
    return text.str();
}

}  // namespace platform::cabinet
