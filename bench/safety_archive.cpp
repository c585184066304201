// What the safety archive adds to a restore: on the sample environment of
// about 1 GB that bench_restore restores (two identities' mail stores, the
// address book, a My Documents of many small and some large files), the
// restore of everything alone, and the safety archive made before it, plain
// and encrypted: their time and the space the archive takes in the backup
// folder. Writes are synced before every timed run.
//
// Usage: bench_safety_archive [SIZE-IN-MB] (1024 unless given). Looks for
// qvx-sample-env and cabcorpus in QVX_BUILD_DIR, else above itself.

#include <sys/resource.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../tests/support/test_files.h"
#include "../tests/support/whole_backup.h"
#include "app/safety_archive.h"
#include "backup/staging_engine.h"
#include "catalog/backup_folder.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "restore/restore_run.h"
#include "restore_environment.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const unsigned megabytes = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1024;
    const testsupport::TemporaryFolder folder("qvx-bench-safety");
    const fs::path work = folder.Path();
    const fs::path prefix = work / "prefix";
    const fs::path archive = work / "05-03-2007 14-07-09.qvx";
    int exitCode = 0;
    try {
        bench::MakeRestoreEnvironment(work, prefix, megabytes);
        const fs::path backups = work / "Backups";
        fs::create_directories(backups);
        catalog::SetBackupRoot(*platform::ToWindowsPath(backups));
        const std::string staging = backup::PrepareStagingFolder();
        testsupport::StageEverything(staging);
        const std::uintmax_t dataBytes = bench::SizeOf(platform::ToHostPath(staging));
        testsupport::PackFolder(platform::ToHostPath(staging), archive);
        backup::RemoveStagingFolder();
        std::printf("Environment: %.1f MiB staged, archive %.1f MiB\n", static_cast<double>(dataBytes) / (1 << 20),
                    static_cast<double>(fs::file_size(archive)) / (1 << 20));

        const auto restore = [&] {
            return bench::Measure(RUSAGE_SELF, [&] {
                const std::string unpacked = backup::PrepareStagingFolder();
                testsupport::UnpackCabinet(archive, platform::ToHostPath(unpacked));
                const testsupport::IndexPlan plan = testsupport::PlanFromIndex(unpacked);
                const restore::RestoreRunResult result = restore::RestoreAll(plan.Roots, plan.Mappings, unpacked, {});
                backup::RemoveStagingFolder();
                if (result.Outcome != platform::mrOk)
                    throw std::runtime_error(restore::RestoreFailedText(result));
            });
        };
        const auto safety = [&](bool encrypted) {
            const std::string unpacked = backup::PrepareStagingFolder();
            testsupport::UnpackCabinet(archive, platform::ToHostPath(unpacked));
            const testsupport::IndexPlan plan = testsupport::PlanFromIndex(unpacked);
            app::SafetyArchiveResult result;
            const bench::Timing cost = bench::Measure(RUSAGE_SELF, [&] {
                result = app::MakeSafetyArchive(plan.Roots, plan.Mappings, archive.filename().string(),
                                                {encrypted, encrypted ? "bench password" : ""}, {});
            });
            backup::RemoveStagingFolder();
            if (result.Outcome != app::SafetyOutcome::Made)
                throw std::runtime_error("no safety archive: " + result.Reason);
            const fs::path made = platform::ToHostPath(result.ArchivePath);
            std::printf("safety archive, %s: %.2f s wall / %.2f s cpu, %.1f MiB in the backup folder\n",
                        encrypted ? "encrypted" : "plain", cost.Wall, cost.Processor,
                        static_cast<double>(fs::file_size(made)) / (1 << 20));
            fs::remove(made);
            return cost;
        };

        const bench::Timing restored = restore();
        std::printf("restore alone: %.2f s wall / %.2f s cpu\n", restored.Wall, restored.Processor);
        const bench::Timing plain = safety(false);
        const bench::Timing encrypted = safety(true);
        std::printf("added to the restore: plain %.0f%% wall, encrypted %.0f%% wall\n",
                    100 * plain.Wall / restored.Wall, 100 * encrypted.Wall / restored.Wall);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_safety_archive: %s\n", error.what());
        exitCode = 1;
    }
    return exitCode;
}
