#include "platform/text_case.h"

#include <gtest/gtest.h>

namespace {

// The ASCII rule changes the letters A-Z alone; the Unicode rule also folds
// other scripts, as Windows compares file and variable names.
TEST(TextCase, EachRuleFoldsOnlyItsOwnLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool ascii;
        bool unicode;
    };
    const Case cases[] = {
        {"", "", true, true},
        {"Backup.EXE", "backup.exe", true, true},
        {"a", "ab", false, false},
        {"@[`{", "@[`{", true, true},
        {"@", "`", false, false},
        {"[", "{", false, false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\xA9", false, true},  // Été, éTé
        {"\xD0\x9F\xD0\xB8", "\xD0\xBF\xD0\x98", false, true},    // Пи, пИ
        {"\xC3\xA9", "e", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::EqualIgnoringAsciiCase(c.a, c.b), c.ascii) << c.a << " " << c.b;
        EXPECT_EQ(platform::EqualIgnoringCase(c.a, c.b), c.unicode) << c.a << " " << c.b;
    }
}

TEST(TextCase, AsciiCaseChangesLeaveOtherBytesAlone) {
    const std::string mixed = "Az@[`{ \xC3\x89\xC3\xA9 09";
    EXPECT_EQ(platform::AsciiLowerCase(mixed), "az@[`{ \xC3\x89\xC3\xA9 09");
    EXPECT_EQ(platform::AsciiUpperCase(mixed), "AZ@[`{ \xC3\x89\xC3\xA9 09");
    EXPECT_TRUE(platform::IsAscii("plain text ~"));
    EXPECT_FALSE(platform::IsAscii("caf\xC3\xA9"));
}

}  // namespace
