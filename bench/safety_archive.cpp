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
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "../tests/support/test_files.h"
#include "../tests/support/whole_backup.h"
#include "app/safety_archive.h"
#include "backup/staging_engine.h"
#include "catalog/backup_folder.h"
#include "mailenv/identities.h"
#include "platform/user_interaction.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"
#include "restore/restore_run.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

double ProcessorSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Cost {
    double Wall = 0;
    double Processor = 0;
};

Cost Timed(const std::function<void()>& work) {
    ::sync();
    const double processor = ProcessorSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            ProcessorSeconds() - processor};
}

void Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null").c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("failed: " + command);
}

std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

fs::path BuildFolder() {
    if (const char* configured = std::getenv("QVX_BUILD_DIR"); configured && *configured)
        return configured;
    return fs::canonical("/proc/self/exe").parent_path().parent_path();
}

// The sample environment with the corpus tool's mail stores shared out to
// the identities and its documents in My Documents, as bench_restore grows it.
void MakeEnvironment(const fs::path& work, const fs::path& prefix, unsigned megabytes) {
    const fs::path build = BuildFolder();
    Shell(Quote(build / "qvx-sample-env") + " " + Quote(prefix));
    platform::SetCurrentPrefix(prefix);
    const fs::path corpus = work / "corpus";
    Shell(Quote(build / "cabcorpus") + " " + Quote(corpus) + " " + std::to_string(megabytes));
    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    for (int i = 0; i < 8; ++i) {
        const fs::path store = platform::ToHostPath(mailenv::GetIdentityStoreRoot(identities[i % identities.size()]));
        fs::rename(corpus / ("0_store" + std::to_string(i) + ".dbx"),
                   store / ("Archive " + std::to_string(i) + ".dbx"));
    }
    fs::rename(corpus / "docs", platform::ToHostPath(mailenv::GetMyDocumentsFolder()) / "Corpus");
    fs::remove_all(corpus);
}

std::uintmax_t SizeOf(const fs::path& path) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(path))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const unsigned megabytes = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 1024;
    const testsupport::TemporaryFolder folder("qvx-bench-safety");
    const fs::path work = folder.Path();
    const fs::path prefix = work / "prefix";
    const fs::path archive = work / "05-03-2007 14-07-09.qvx";
    int exitCode = 0;
    try {
        MakeEnvironment(work, prefix, megabytes);
        const fs::path backups = work / "Backups";
        fs::create_directories(backups);
        catalog::SetBackupRoot(*platform::ToWindowsPath(backups));
        const std::string staging = backup::PrepareStagingFolder();
        testsupport::StageEverything(staging);
        const std::uintmax_t dataBytes = SizeOf(platform::ToHostPath(staging));
        testsupport::PackFolder(platform::ToHostPath(staging), archive);
        backup::RemoveStagingFolder();
        std::printf("Environment: %.1f MiB staged, archive %.1f MiB\n", static_cast<double>(dataBytes) / (1 << 20),
                    static_cast<double>(fs::file_size(archive)) / (1 << 20));

        const auto restore = [&] {
            return Timed([&] {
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
            const Cost cost = Timed([&] {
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

        const Cost restored = restore();
        std::printf("restore alone: %.2f s wall / %.2f s cpu\n", restored.Wall, restored.Processor);
        const Cost plain = safety(false);
        const Cost encrypted = safety(true);
        std::printf("added to the restore: plain %.0f%% wall, encrypted %.0f%% wall\n",
                    100 * plain.Wall / restored.Wall, 100 * encrypted.Wall / restored.Wall);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_safety_archive: %s\n", error.what());
        exitCode = 1;
    }
    return exitCode;
}
