#pragma once

#include <functional>
#include <string>

namespace catalog {

// Told a caption and a percent from 0 to 100 while a copy routine works;
// answers true to go on, false to stop. An empty callback shows nothing and
// never stops a routine.
using ProgressCallback = std::function<bool(const std::string& caption, int percent)>;

inline bool ReportProgress(const ProgressCallback& progress, const std::string& caption, int percent) {
    return !progress || progress(caption, percent);
}

// Percent of a running count, truncated; never above 100 even when a folder
// gained files between counting and copying.
inline int PercentOf(long long done, long long total) {
    if (total <= 0 || done >= total)
        return 100;
    return static_cast<int>(done * 100 / total);
}

}  // namespace catalog
