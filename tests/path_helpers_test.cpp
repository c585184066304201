/*
 * Checks the helpers that join, shorten and trim Windows-style paths and expand %NAME% variables,
 * using tables of inputs and expected results. The expansion tests first set up a hand-made prefix
 * whose registry text supplies the user's variables.
 */
#include "platform/path_helpers.h"

#include "support/hand_made_prefix.h"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
    const char* folder;
    const char* name;
    const char* joined;
};

TEST(PathHelpers, JoinPathPutsExactlyOneBackslashBetween) {
    // Outer spaces go first, then one backslash at the joint from either side, and one is put
    // between. So "C:\x\" with "\\y" keeps the second backslash of the name. An empty folder gives
    // the name alone, without a separator, and a tab is not trimmed here, unlike in Trim.
    const JoinCase cases[] = {
        {"D:\\Data\\", "\\file.qvx", "D:\\Data\\file.qvx"},
        {"D:\\Data", "file.qvx", "D:\\Data\\file.qvx"},
        {"", " x", "x"},
        {"   ", "name", "name"},
        {"D:\\a ", "b", "D:\\a\\b"},
        {" C:\\x ", " y ", "C:\\x\\y"},
        {"C:\\x\\", "\\\\y", "C:\\x\\\\y"},
        {"C:\\x\\\\", "..\\y/z", "C:\\x\\\\..\\y/z"},
        {"C:", "", "C:\\"},
        {"\tC:", "a", "\tC:\\a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::JoinPath(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

TEST(PathHelpers, StripTrailingBackslashRemovesOnlyOne) {
    // A lone backslash becomes empty, and a forward slash does not count as a separator.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"\\", ""},
        {"C:\\Data\\", "C:\\Data"},
        {"C:\\Data\\\\", "C:\\Data\\"},
        {"C:\\Data", "C:\\Data"},
        {"C:\\Data/", "C:\\Data/"},
    };
    for (const auto& [path, stripped] : cases)
        EXPECT_EQ(platform::StripTrailingBackslash(path), stripped) << path;
}

TEST(PathHelpers, TrimDropsBlanksAndControlCharactersAtBothEnds) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},           {" \t\r\n ", ""},          {"  D:\\My Data \t", "D:\\My Data"},
        {"\x01x\x1f", "x"}, {"\xD0\x9F ", "\xD0\x9F"},  // a character beyond ASCII stays whole
    };
    for (const auto& [text, trimmed] : cases)
        EXPECT_EQ(platform::Trim(text), trimmed) << text;
}

TEST(PathHelpers, ExpandEnvVarsFitsTheResultInto255Bytes) {
    const std::string name250(250, 'n');
    // Backslashes are doubled inside registry text, so the value of Mail is C:\Mail. The prefix
    // must exist before the calls below.
    testsupport::HandMadePrefix prefix("[Environment] 0\n\"Mail\"=\"C:\\\\Mail\"\n\"Long\"=\"" + name250 + "\"\n");
    // Names match in any case, and unknown or unclosed ones stay as written. The limit is on the
    // result: 250 + 5 = 255 bytes fit, while 250 + 6 = 256 give an empty string, not a cut one.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"%MAIL%\\x", "C:\\Mail\\x"},
        {"%mail%%Mail%", "C:\\MailC:\\Mail"},
        {"%UNDEFINED_HERE%\\%MAIL", "%UNDEFINED_HERE%\\%MAIL"},
        {"%LONG%12345", name250 + "12345"},
        {"%LONG%123456", ""},
        {std::string(255, 'a'), std::string(255, 'a')},
        {std::string(256, 'a'), ""},
    };
    for (const auto& [text, expanded] : cases)
        EXPECT_EQ(platform::ExpandEnvVars(text), expanded) << text;
}

TEST(PathHelpers, ExpandEnvVarsKeepsWhatItKnowsWhenTheUserRegistryIsDamaged) {
    // The value lacks its closing quote, so Mail stays unexpanded, while SystemRoot still
    // resolves.
    testsupport::HandMadePrefix prefix("[Environment] 0\n\"Mail\"=\"C:\\\\Mail\n");
    EXPECT_EQ(platform::ExpandEnvVars("%SystemRoot%\\%MAIL%"), "C:\\windows\\%MAIL%");
}

}  // namespace
