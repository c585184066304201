#include "platform/path_helpers.h"

#include <gtest/gtest.h>

namespace {

struct JoinCase {
    const char* folder;
    const char* name;
    const char* joined;
};

TEST(PathHelpers, JoinPathPutsExactlyOneBackslashBetween)
{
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

TEST(PathHelpers, StripTrailingBackslashRemovesOnlyOne)
{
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

}  // namespace
