#pragma once

// Shared by the cabinet component tests: a temporary folder of their own,
// files with chosen contents, waiting for the end of a run while delivering
// its notifications, and running the real cabinet tools.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <QCoreApplication>
#include <QSignalSpy>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archive/cab_component.h"
#include "support/test_files.h"
#include "support/wine_prefix_fixture.h"

namespace cabtest {

// A test that takes rights away from the folder gets them back before it
// is removed.
class TempFolder {
public:
    TempFolder() = default;
    ~TempFolder() {
        std::error_code error;
        std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_all, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return folder_.Path(); }
    // The folder as a component path, ending with its separator.
    std::string Folder(const std::string& sub = {}) const {
        auto folder = sub.empty() ? Path() : Path() / sub;
        std::filesystem::create_directories(folder);
        return folder.string() + "/";
    }

private:
    testsupport::TemporaryFolder folder_;
};

using testsupport::RandomBytes;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Points TMPDIR at a folder of the test's own for the whole run, so the
// components' temporary files stay inside it; removed at the end.
class SandboxTemporaryFolder {
public:
    SandboxTemporaryFolder() { setenv("TMPDIR", folder_.Path().c_str(), 1); }

private:
    testsupport::TemporaryFolder folder_{"cabtest-run"};
};

// The run of a component test program: temporary files in a folder of its
// own, and an application to deliver the components' notifications.
inline int RunComponentTests(int argc, char** argv) {
    SandboxTemporaryFolder temporaryFolder;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Counts the ends of a component's runs, from its creation on, and waits
// for them by delivering notifications: a test waits on the end itself,
// never on Busy.
class RunEnds {
public:
    explicit RunEnds(archive::TCompressorBase& component) : ended_(&component, &archive::TCompressorBase::Ended) {}

    // Waits until the runs that ended number count; a run that never ends
    // fails the test after ten minutes rather than hanging it.
    void WaitFor(int count) {
        while (ended_.count() < count)
            if (!ended_.wait(10 * 60 * 1000)) {
                ADD_FAILURE() << "no end of run " << count;
                return;
            }
    }
    // Waits for the end of one more run than the last wait did.
    void WaitForNext() { WaitFor(++awaited_); }
    int Count() const { return static_cast<int>(ended_.count()); }

private:
    QSignalSpy ended_;
    int awaited_ = 0;
};

// Exit code of a shell command; its output goes to the test log.
inline int RunTool(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

}  // namespace cabtest
