#include "app/command_line/progress_report.h"

#include <unistd.h>
#include <algorithm>

namespace app {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressReport::ProgressReport(std::FILE* stream, bool asBar) : stream_(stream), asBar_(asBar) {}

ProgressReport::ProgressReport(std::FILE* stream) : ProgressReport(stream, ::isatty(fileno(stream)) == 1) {}

ProgressReport::~ProgressReport() {
    Finish();
}

void ProgressReport::Show(const std::string& caption, int percent) {
    percent = std::clamp(percent, 0, 100);
    const bool newStep = caption != caption_;
    caption_ = caption;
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
