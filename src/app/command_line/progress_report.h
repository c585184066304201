#pragma once

#include <cstdio>
#include <string>

namespace app {

// A run's progress on a stream (standard error): on a terminal one bar
// redrawn in place; otherwise plain lines, one when a step begins and one
// at each quarter, so a log keeps a readable trace.
class ProgressReport {
public:
    ProgressReport(std::FILE* stream, bool asBar);
    // As a bar exactly when the stream is a terminal.
    explicit ProgressReport(std::FILE* stream);
    ~ProgressReport();
    ProgressReport(const ProgressReport&) = delete;
    ProgressReport& operator=(const ProgressReport&) = delete;

    void Show(const std::string& caption, int percent);
    // Ends a bar's line, so that what is written next starts on its own.
    void Finish();

private:
    std::FILE* stream_;
    bool asBar_;
    bool barShown_ = false;
    std::string caption_;
    int lastQuarter_ = -1;
    int lastPercent_ = -1;
};

}  // namespace app
