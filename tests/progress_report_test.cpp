/*
 * Checks the text a progress report writes to a stream, either as plain lines or as a bar redrawn
 * in place. Written runs a given series of steps against a temporary file and returns the bytes
 * for comparison.
 */
#include "app/command_line/progress_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The inner block ends the report's life before the stream is measured, so output made on
// destruction is included. The file position then equals the number of bytes written.
std::string Written(bool asBar, void (*steps)(app::ProgressReport&)) {
    std::FILE* stream = std::tmpfile();
    {
        app::ProgressReport report(stream, asBar);
        steps(report);
    }
    std::string text(static_cast<std::size_t>(std::ftell(stream)), '\0');
    std::rewind(stream);
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    std::fclose(stream);
    return text;
}

// Nine calls in all. The 130 is beyond the range and must be shown as 100%.
void TwoSteps(app::ProgressReport& report) {
    for (int percent : {0, 10, 24, 25, 60, 99, 100})
        report.Show("Copying messages", percent);
    report.Show("Creating backup file", 0);
    report.Show("Creating backup file", 130);
}

// A line appears when a new quarter is reached: 10 and 24 add nothing after 0, then 25, 60, 99 and
// 100 each do.
TEST(ProgressReport, PlainLinesAtEachStepAndQuarter) {
    EXPECT_EQ(Written(false, TwoSteps),
              "Copying messages: 0%\nCopying messages: 25%\nCopying messages: 60%\nCopying messages: 99%\n"
              "Copying messages: 100%\n"
              "Creating backup file: 0%\nCreating backup file: 100%\n");
}

// A caption that counts (files found so far) is one step, not a line per count.
TEST(ProgressReport, PlainLinesDoNotFollowACountInTheCaption) {
    EXPECT_EQ(Written(false,
                      [](app::ProgressReport& report) {
                          // The last count has a no-break space as its separator. Its literal is
                          // split because the digits after \xA0 would otherwise be read as part of
                          // the escape.
                          for (const char* count : {"269", "1,037", "200,000", "12\xC2\xA0" "345"})
                              report.Show(std::string("Counting what to back up: ") + count + " files", 0);
                          report.Show("Copying messages", 0);
                      }),
              "Counting what to back up: 269 files: 0%\nCopying messages: 0%\n");
}

TEST(ProgressReport, ABarIsRedrawnInPlaceAndItsLineEndedOnce) {
    const std::string text = Written(true, TwoSteps);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.back(), '\n');
    // One carriage return for each of the nine calls in TwoSteps, so the bar is redrawn even where
    // plain lines stay silent.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 9);
    EXPECT_NE(text.find("Creating backup file"), std::string::npos);
    EXPECT_NE(text.find("[" + std::string(30, '#') + "] 100%\n"), std::string::npos);
    // A bar that was not shown leaves no output, not even a line end.
    EXPECT_EQ(Written(true, [](app::ProgressReport&) {}), "");
}

}  // namespace
