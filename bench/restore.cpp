// A whole restore of a sample environment of about 1 GB (two identities'
// mail stores, the address book, a My Documents of many small and some large
// files) from its archive, against `cabextract` of the same archive followed
// by `cp -r` of the extracted files into the prefix, in one run, each order
// once.
//
// Ours does more than the peers: it imports the registry, puts every file at
// its own place with its attributes, replaces the old data, and flushes what
// it wrote to the disk before the old data goes, so that a power cut cannot
// lose both. The peers' pipeline is therefore also shown followed by `sync`.
// Ours is timed to its outcome, as the window shows it; the removal of the
// old data goes on behind the outcome and is shown on its own.
// Writes are synced before every timed run so that one run's write-back is
// not charged to the next.
//
// Usage: bench_restore [SIZE-IN-MB] (1024 unless given). Looks for
// qvx-sample-env and cabcorpus in QVX_BUILD_DIR, else above itself.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "../tests/support/test_files.h"
#include "../tests/support/whole_backup.h"
#include "backup/staging_engine.h"
#include "platform/user_interaction.h"
#include "platform/windows_environment.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "restore/old_data_removal.h"
#include "restore/restore_run.h"
#include "restore_environment.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

struct Cost {
    double Wall = 0;
    double Processor = 0;
};

double ProcessorOf(int who) {
    struct rusage usage {};
    ::getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// The cost of work done in this process (who = RUSAGE_SELF, every thread) or
// by the programs it waits for (RUSAGE_CHILDREN), after a sync.
Cost Timed(int who, const std::function<void()>& work) {
    ::sync();
    const double processor = ProcessorOf(who);
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ProcessorOf(who) - processor};
}

std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

void Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command);
}

// The archive unpacked into the staging folder as a restore unpacks it.
void UnpackArchive(const fs::path& archivePath, const std::string& stagingFolder) {
    const std::optional<std::string> archiveName = platform::ToWindowsPath(archivePath);
    if (!archiveName)
        throw std::runtime_error("no drive holds " + archivePath.string());
    const std::string error = testsupport::UnpackAsRestore(*archiveName, stagingFolder);
    if (!error.empty())
        throw std::runtime_error("unpacking " + error);
}

void Print(const char* title, const Cost& peer, const Cost& synced, const Cost& ours) {
    std::printf(
        "%s cabextract + cp -r %.2f s wall / %.2f s cpu (+ sync %.2f s), restore %.2f s wall / %.2f s cpu; "
        "ratio wall %.2f (to the pipeline with sync %.2f), cpu %.2f\n",
        title, peer.Wall, peer.Processor, synced.Wall, ours.Wall, ours.Processor, ours.Wall / peer.Wall,
        ours.Wall / (peer.Wall + synced.Wall), ours.Processor / peer.Processor);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const unsigned megabytes = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1024;
    const testsupport::TemporaryFolder folder("qvx-bench-restore");
    const fs::path work = folder.Path();
    const fs::path prefix = work / "prefix";
    const fs::path archive = work / "05-03-2007 14-07-09.qvx";
    int exitCode = 0;
    try {
        bench::MakeRestoreEnvironment(work, prefix, megabytes);
        const std::string staging = backup::PrepareStagingFolder();
        testsupport::StageEverything(staging);
        const fs::path hostStaging = platform::ToHostPath(staging);
        const std::uintmax_t dataBytes = bench::SizeOf(hostStaging);
        const auto files = std::distance(fs::directory_iterator(hostStaging), fs::directory_iterator());
        testsupport::PackFolder(hostStaging, archive);
        backup::RemoveStagingFolder();
        std::printf("Environment: %.1f MiB in %ld staged files, archive %.1f MiB\n",
                    static_cast<double>(dataBytes) / (1 << 20), static_cast<long>(files),
                    static_cast<double>(fs::file_size(archive)) / (1 << 20));

        const fs::path extracted = work / "extracted";
        const fs::path placed = prefix / "drive_c" / "users" / platform::GetUserName() / "Restored";
        auto peer = [&] {
            return Timed(RUSAGE_CHILDREN, [&] {
                Shell("cabextract -q -d " + Quote(extracted) + " " + Quote(archive) + " && cp -r " + Quote(extracted) +
                      " " + Quote(placed));
            });
        };
        auto peerSync = [&] {
            const auto start = std::chrono::steady_clock::now();
            ::sync();
            return Cost{std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 0};
        };
        auto ours = [&] {
            // As the window runs it: the outcome shows while the old data
            // is removed behind it, which is timed on its own.
            std::optional<restore::OldDataRemoval> removal;
            const Cost cost = Timed(RUSAGE_SELF, [&] {
                const auto start = std::chrono::steady_clock::now();
                const std::string folder = backup::PrepareStagingFolder();
                UnpackArchive(archive, folder);
                const auto unpacked = std::chrono::steady_clock::now();
                const testsupport::IndexPlan plan = testsupport::PlanFromIndex(folder);
                const restore::RestoreRunResult result =
                    restore::RestoreAll(plan.Roots, plan.Mappings, folder, {}, restore::OldData::Keep);
                removal.emplace(result.LeftAside);
                const auto restored = std::chrono::steady_clock::now();
                backup::RemoveStagingFolder();
                std::printf("restore steps: unpack %.2f s, restore run %.2f s, staging folder removed %.2f s\n",
                            std::chrono::duration<double>(unpacked - start).count(),
                            std::chrono::duration<double>(restored - unpacked).count(),
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - restored).count());
                if (result.Outcome != platform::mrOk)
                    throw std::runtime_error(restore::RestoreFailedText(result));
            });
            const auto outcome = std::chrono::steady_clock::now();
            if (!removal->Wait().empty())
                throw std::runtime_error("the old data was not all removed");
            std::printf("old data removed behind the outcome: %.2f s more\n",
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - outcome).count());
            return cost;
        };
        auto clean = [&] {
            fs::remove_all(extracted);
            fs::remove_all(placed);
        };

        const Cost peerFirst = peer();
        const Cost syncFirst = peerSync();
        clean();
        const Cost oursSecond = ours();
        const Cost oursFirst = ours();
        const Cost peerSecond = peer();
        const Cost syncSecond = peerSync();
        clean();
        Print("peers first:", peerFirst, syncFirst, oursSecond);
        Print("ours first: ", peerSecond, syncSecond, oursFirst);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_restore: %s\n", error.what());
        exitCode = 1;
    }
    return exitCode;
}
