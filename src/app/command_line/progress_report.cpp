#include "app/command_line/progress_report.h"

#include <unistd.h>
#include <algorithm>

namespace app {

namespace {

constexpr int kBarWidth = 30;

// A caption without its numbers: a count that grows in it (files found so
// far) does not begin another step.
std::string StepOf(const std::string& caption) {
    std::string step;
    for (std::size_t index = 0; index < caption.size(); ++index) {
        const char letter = caption[index];
        // Digits and the group separators a count is written with, the
        // no-break space among them.
        if ((letter >= '0' && letter <= '9') || letter == ',' || letter == '.')
            continue;
        if (letter == '\xC2' && index + 1 < caption.size() && caption[index + 1] == '\xA0') {
            ++index;
            continue;
        }
        step += letter;
    }
    return step;
}

}  // namespace

ProgressReport::ProgressReport(std::FILE* stream, bool asBar) : stream_(stream), asBar_(asBar) {}

ProgressReport::ProgressReport(std::FILE* stream) : ProgressReport(stream, ::isatty(fileno(stream)) == 1) {}

ProgressReport::~ProgressReport() {
    Finish();
}

void ProgressReport::Show(const std::string& caption, int percent) {
    percent = std::clamp(percent, 0, 100);
    // A bar shows every count; a log gets a line only for what is new.
    const std::string step = asBar_ ? caption : StepOf(caption);
    const bool newStep = step != caption_;
    caption_ = step;
    if (asBar_) {
        if (!newStep && percent == lastPercent_)
            return;
        lastPercent_ = percent;
        const int filled = percent * kBarWidth / 100;
        std::fprintf(stream_, "\r\033[K%-32s [%s%s] %3d%%", caption.c_str(), std::string(filled, '#').c_str(),
                     std::string(kBarWidth - filled, '.').c_str(), percent);
        barShown_ = true;
    } else {
        const int quarter = percent / 25;
        if (!newStep && quarter == lastQuarter_)
            return;
        lastQuarter_ = quarter;
        std::fprintf(stream_, "%s: %d%%\n", caption.c_str(), percent);
    }
    std::fflush(stream_);
}

void ProgressReport::Finish() {
    if (barShown_)
        std::fputc('\n', stream_);
    barShown_ = false;
    std::fflush(stream_);
}

}  // namespace app
