/*
 * Fills the @WINEPREFIX@ and @EXECUTABLE@ marks of a systemd unit template and compares the whole
 * text with the quoting systemd expects, or expects no text when a path holds a control character.
 */
#include "app/command_line/timer_units.h"

#include <gtest/gtest.h>

namespace {

TEST(TimerUnits, PathsAreQuotedAsSystemdReadsThem) {
    const std::string unit = "Environment=@WINEPREFIX@\nExecStart=@EXECUTABLE@ --backup\n";
    struct Case {
        const char* executable;
        const char* prefix;
        const char* expected;
    };
    // In the third case % doubles on both lines, since systemd expands specifiers in both, but $
    // doubles only in ExecStart, where variables are replaced.
    const Case cases[] = {
        {"/opt/q/backup", "/home/a/.wine",
         "Environment=\"WINEPREFIX=/home/a/.wine\"\nExecStart=\"/opt/q/backup\" --backup\n"},
        {"/opt/my apps/backup", "/home/a/wine prefix",
         "Environment=\"WINEPREFIX=/home/a/wine prefix\"\nExecStart=\"/opt/my apps/backup\" --backup\n"},
        // A specifier and a variable are taken literally; quotes and backslashes escaped.
        {"/opt/100%/$HOME/backup", "/p/%h$x",
         "Environment=\"WINEPREFIX=/p/%%h$x\"\nExecStart=\"/opt/100%%/$$HOME/backup\" --backup\n"},
        {"/opt/say \"hi\"\\/backup", "/p",
         "Environment=\"WINEPREFIX=/p\"\nExecStart=\"/opt/say \\\"hi\\\"\\\\/backup\" --backup\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::FillUnit(unit, c.executable, c.prefix), c.expected) << c.executable;
}

TEST(TimerUnits, AControlCharacterInAPathIsRefused) {
    EXPECT_FALSE(app::FillUnit("ExecStart=@EXECUTABLE@\n", "/opt/a\nExecStartPre=/bin/evil", "/p"));
    // The template has no @WINEPREFIX@ mark, yet a DEL (0x7f) in the prefix must still refuse it.
    EXPECT_FALSE(app::FillUnit("ExecStart=@EXECUTABLE@\n", "/opt/backup", "/p\x7f"));
}

}  // namespace
