/*
 * Checks the paths that are worked out from the executable's place and from the environment. The
 * first two tests only compare paths, the third adds files to a temporary folder step by step, and
 * the last changes environment variables of this process and restores those that were set.
 */
#include "app/app_file_path.h"
#include "platform/executable_path.h"
#include "support/temporary_folder.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(AppFilePath, NamesBesideTheExecutable) {
    struct Case {
        const char* executable;
        const char* ext;
        const char* expected;
    };
    // The ending is looked for in any letter case, an empty extension only removes it, and an
    // ending such as .bin is kept. Unlike OptionsFileNameFor, the name is cut even when ".exe"
    // stands in its middle.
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
    // Ties the test to the name of its own program file: building it under another name makes it
    // fail.
    EXPECT_EQ(own.filename(), "app_file_path_test");
    EXPECT_EQ(app::AppFilePath(".sys"), own.parent_path() / "app_file_path_test.sys");
}

TEST(AppFilePath, InstalledDataIsFoundInShareWhenNotBesideTheProgram) {
    const testsupport::TemporaryFolder work;
    const auto bin = work.Path() / "usr" / "bin";
    const auto share = work.Path() / "usr" / "share" / "quorvex-backup";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(share);
    const auto program = bin / "backup";
    // The data folder is found from the program's own place, by going from usr/bin to usr/share,
    // not from a fixed path.
    EXPECT_EQ(app::InstalledDataFolder(program), share);

    // Neither: the place beside the program, where a build keeps it.
    EXPECT_EQ(app::ShippedFileFor(program, "backup.sys"), bin / "backup.sys");
    // The order of the writes matters. With no file the answer is the place in bin, with this one
    // alone it is share, and with both it is bin again.
    testsupport::WriteFile(share / "backup.sys", "PROGNAME=Installed\n");
    EXPECT_EQ(app::ShippedFileFor(program, "backup.sys"), share / "backup.sys");
    // One beside the program is taken first.
    testsupport::WriteFile(bin / "backup.sys", "PROGNAME=Beside\n");
    EXPECT_EQ(app::ShippedFileFor(program, "backup.sys"), bin / "backup.sys");
}

TEST(AppFilePath, UserFoldersFollowTheXdgVariables) {
    struct Case {
        const char* variable;
        std::filesystem::path (*folder)();
        const char* underHome;
    };
    // Each row pairs a variable with the function that reads it and the folder under HOME that
    // stands in for it.
    const Case cases[] = {
        {"XDG_CONFIG_HOME", app::UserConfigFolder, ".config"},
        {"XDG_STATE_HOME", app::UserStateFolder, ".local/state"},
        {"XDG_CACHE_HOME", app::UserCacheFolder, ".cache"},
    };
    const std::string home = std::getenv("HOME");
    for (const Case& testCase : cases) {
        const char* was = std::getenv(testCase.variable);
        // Copied because the setenv calls below may overwrite or free what was points to. Whether
        // the variable was set at all is still told by was, since an empty copy could mean either.
        const std::string kept = was ? was : "";
        setenv(testCase.variable, "/set/here", 1);
        EXPECT_EQ(testCase.folder(), std::filesystem::path("/set/here/quorvex-backup")) << testCase.variable;
        setenv(testCase.variable, "relative", 1);  // not absolute: as if unset
        EXPECT_EQ(testCase.folder(), std::filesystem::path(home) / testCase.underHome / "quorvex-backup")
            << testCase.variable;
        // Unsetting comes last, so a variable that was not set before is already back in its first
        // state and only the others need restoring. The checks are EXPECT and not ASSERT, so a
        // failing one does not skip that.
        unsetenv(testCase.variable);
        EXPECT_EQ(testCase.folder(), std::filesystem::path(home) / testCase.underHome / "quorvex-backup")
            << testCase.variable;
        if (was)
            setenv(testCase.variable, kept.c_str(), 1);
    }
}
