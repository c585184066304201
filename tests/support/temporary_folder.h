#pragma once

// Throw-away folders for tests and benchmarks.
//
//   testsupport::TemporaryFolder work;             // $TMPDIR/qvx-test-XXXXXX
//   testsupport::WriteFile(work.Path() / "a", "...");

#include <filesystem>
#include <string>

namespace testsupport {

// $TMPDIR when set and not empty, else /tmp.
std::filesystem::path TemporaryRoot();

// A new empty folder of this process alone (mode 0700) under TemporaryRoot(),
// removed with its contents at the end. Throws std::runtime_error when it
// cannot be made.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& stem = "qvx-test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
