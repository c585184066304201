#pragma once

// Shared by the cabinet component tests: a temporary folder of their own,
// files with chosen contents, waiting for a run while delivering its
// notifications, and running the real cabinet tools.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>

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
    SandboxTemporaryFolder() {
        std::string pattern = "/tmp/cabtest-run-XXXXXX";
        path_ = mkdtemp(pattern.data());
        setenv("TMPDIR", path_.c_str(), 1);
    }
    ~SandboxTemporaryFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }

private:
    std::filesystem::path path_;
};

// The run of a component test program: temporary files in a folder of its
// own, and an application to deliver the components' notifications.
inline int RunComponentTests(int argc, char** argv) {
    SandboxTemporaryFolder temporaryFolder;
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// Delivers notifications until the component's run has ended, then the
// ones still queued.
template <typename Component>
void WaitWhileBusy(const Component& component) {
    while (component.Busy()) {
        QCoreApplication::processEvents();
        std::this_thread::yield();
    }
    QCoreApplication::processEvents();
}

// Exit code of a shell command; its output goes to the test log.
inline int RunTool(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace cabtest
