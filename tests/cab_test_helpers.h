#pragma once

// Shared by the cabinet component tests: a temporary folder of their own,
// files with chosen contents, waiting for a run while delivering its
// notifications, and running the real cabinet tools.

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace cabtest {

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/cabtest-XXXXXX";
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code error;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, error);
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // The folder as a component path, ending with its separator.
    std::string Folder(const std::string& sub = {}) const {
        auto folder = sub.empty() ? path_ : path_ / sub;
        std::filesystem::create_directories(folder);
        return folder.string() + "/";
    }

private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes no compressor can shrink, the same for the same seed.
inline std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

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
