#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The file inside each folder a run works on (the prefix, the backup folder)
// that the run keeps locked while it lasts and removes at its end. A
// dot-file, so no listing of archives shows it; a killed run leaves it, and
// the next run takes it over.
inline constexpr char kRunLockFileName[] = ".quorvex-backup.lock";

// The locks of one run: flock on the lock file of every folder given, taken
// without waiting and held until this goes. The lock lives in the folder
// itself, so two runs meet whatever their environment, and runs on other
// folders go on. A folder where no lock file can be made (read-only, gone)
// is one no run can write to either, so it is passed over.
class RunLock {
public:
    RunLock() = default;
    explicit RunLock(const std::vector<std::filesystem::path>& folders);
    ~RunLock();
    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // False when another run holds the lock of one of the folders; this then
    // holds none.
    bool Held() const { return busyFolder_.empty(); }
    // The first folder another run holds; empty when Held.
    const std::filesystem::path& BusyFolder() const { return busyFolder_; }

private:
    struct LockedFile {
        std::filesystem::path file;
        int descriptor;
    };

    void Release();

    std::vector<LockedFile> files_;
    std::filesystem::path busyFolder_;
};

}  // namespace platform
