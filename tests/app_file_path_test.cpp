#include "app/app_file_path.h"
#include "platform/executable_path.h"

#include <gtest/gtest.h>

TEST(AppFilePath, NamesBesideTheExecutable) {
    struct Case {
        const char* executable;
        const char* ext;
        const char* expected;
    };
    const Case cases[] = {
        {"/opt/quorvex/backup", ".sys", "/opt/quorvex/backup.sys"},
        {"/opt/quorvex/backup", ".opt", "/opt/quorvex/backup.opt"},
        {"/tools/MyApp.EXE", ".opt", "/tools/MyApp.opt"},
        {"/tools/my.exe.old", ".hlp", "/tools/my.hlp"},  // cut at the first ".exe"
        {"/tools/backup.bin", ".sys", "/tools/backup.bin.sys"},
        {"/tools/Tool.Exe", "", "/tools/Tool"},
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(app::AppFilePathFor(testCase.executable, testCase.ext), testCase.expected) << testCase.executable;
}

TEST(AppFilePath, RunningExecutableIsThisTest) {
    const auto own = platform::ExecutablePath();
    EXPECT_EQ(own.filename(), "app_file_path_test");
    EXPECT_EQ(app::AppFilePath(".sys"), own.parent_path() / "app_file_path_test.sys");
}
