// Packs, unpacks and checks three corpora with the real peers, gcab -cz and
// cabextract (-t), and with ours, in one run: highly repetitive text, the
// corpus tool's backup-shaped data and real files of this machine; unpacks
// again with one core kept busy by another process. Ours twice, each as a process of its own:
// the engine's calls with plain files (this program run again: the same
// work as the peers), and the cabinet components through qvxcab, which write
// each extracted file under a temporary name and rename it into place.
// Reports, per corpus, the medians of wall and processor time (rounds run
// ours first and the peers first by turns), the speed and size ratios, and
// peak memory. Meant to run on the cores it may use: taskset -c 0,1 ...
//
// Usage: bench_cabinet_archive [SIZE-IN-MB [ROUNDS]] (300 MB per corpus and
// 3 rounds unless given). Looks for qvxcab and cabcorpus in QVX_BUILD_DIR,
// else beside or above itself.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cabinet_corpora.h"
#include "cabinet_engine_calls.h"
#include "restore/archive_verification.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

struct Run {
    double wall = 0;
    double processor = 0;
    long peakKilobytes = 0;
};

// Runs a shell command as a child, after syncing what earlier steps wrote:
// its wall time, processor time and peak resident size.
Run RunMeasured(const std::string& command) {
    ::sync();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", (command + " >/dev/null").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    wait4(child, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    const double processor = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return {std::chrono::duration<double>(end - start).count(), processor, usage.ru_maxrss};
}

// The medians of the rounds' times and the highest peak.
class Runs {
public:
    void Add(const Run& run) { runs_.push_back(run); }
    Run Median() const {
        std::vector<double> walls, processors;
        long peak = 0;
        for (const Run& run : runs_) {
            walls.push_back(run.wall);
            processors.push_back(run.processor);
            peak = std::max(peak, run.peakKilobytes);
        }
        return {MedianOf(walls), MedianOf(processors), peak};
    }

private:
    static double MedianOf(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    std::vector<Run> runs_;
};

std::string Quote(const fs::path& path) {
    return "'" + path.string() + "'";
}

double LoadAverage() {
    double load = 0;
    getloadavg(&load, 1);
    return load;
}

// A process that keeps one core busy while it lives, as another program
// would: the unpack is also timed so, against the peer under the same load.
class BusyCore {
public:
    BusyCore() : child_(fork()) {
        if (child_ == 0) {
            volatile std::uint64_t spin = 0;
            for (;;)
                spin = spin + 1;
        }
    }
    ~BusyCore() {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    pid_t child_;
};

// Each round runs ours and the peer in one order, the next round in the
// other, so that neither profits from what the other left in the caches.
void InBothOrders(int round, const std::function<void()>& ours, const std::function<void()>& theirs) {
    if (round % 2 == 0) {
        ours();
        theirs();
    } else {
        theirs();
        ours();
    }
}

void Compare(const char* corpus, const fs::path& source, const fs::path& work, const fs::path& build, int rounds) {
    std::uintmax_t corpusBytes = 0;
    for (const fs::path& file : bench::FilesUnder(source))
        corpusBytes += fs::file_size(file);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path engine = work / "engine.cab", components = work / "components.cab", theirs = work / "gcab.cab";
    Runs enginePack, componentsPack, gcab, engineUnpack, componentsUnpack, cabextract, engineVerify, cabextractTest,
        engineBusy, cabextractBusy;
    const double loadBefore = LoadAverage();
    auto unpackOurs = [&](Runs& runs) {
        fs::remove_all(work / "out1");
        runs.Add(RunMeasured(Quote(self) + " unpack " + Quote(engine) + " " + Quote(work / "out1")));
    };
    auto unpackTheirs = [&](Runs& runs) {
        fs::remove_all(work / "out3");
        runs.Add(RunMeasured("cabextract -q -d " + Quote(work / "out3") + " " + Quote(engine)));
    };
    for (int round = 0; round < rounds; ++round) {
        for (const fs::path& cabinet : {engine, components, theirs})
            fs::remove(cabinet);
        InBothOrders(
            round,
            [&] {
                enginePack.Add(RunMeasured(Quote(self) + " pack " + Quote(source) + " " + Quote(engine)));
                componentsPack.Add(
                    RunMeasured(Quote(build / "qvxcab") + " c " + Quote(components) + " " + Quote(source)));
            },
            [&] {
                gcab.Add(RunMeasured("cd " + Quote(source) + " && gcab -cz " + Quote(theirs) + " $(find * -type f)"));
            });
        InBothOrders(
            round,
            [&] {
                unpackOurs(engineUnpack);
                fs::remove_all(work / "out2");
                componentsUnpack.Add(
                    RunMeasured(Quote(build / "qvxcab") + " x " + Quote(components) + " " + Quote(work / "out2")));
            },
            [&] { unpackTheirs(cabextract); });
        InBothOrders(
            round, [&] { engineVerify.Add(RunMeasured(Quote(self) + " verify " + Quote(engine) + " -")); },
            [&] { cabextractTest.Add(RunMeasured("cabextract -q -t " + Quote(engine))); });
    }
    {
        const BusyCore busy;
        for (int round = 0; round < rounds; ++round)
            InBothOrders(round, [&] { unpackOurs(engineBusy); }, [&] { unpackTheirs(cabextractBusy); });
    }
    for (const char* out : {"out1", "out2", "out3"})
        fs::remove_all(work / out);
    const double loadAfter = LoadAverage();
    const double mb = 1024.0 * 1024.0;
    const double engineSize = static_cast<double>(fs::file_size(engine));
    const double componentsSize = static_cast<double>(fs::file_size(components));
    const double gcabSize = static_cast<double>(fs::file_size(theirs));
    const Run ep = enginePack.Median(), cp = componentsPack.Median(), g = gcab.Median();
    const Run eu = engineUnpack.Median(), cu = componentsUnpack.Median(), c = cabextract.Median();
    const Run ev = engineVerify.Median(), ct = cabextractTest.Median();
    const Run eb = engineBusy.Median(), cb = cabextractBusy.Median();

    std::printf("%s corpus: %.1f MB, medians of %d rounds in both orders, load %.2f before, %.2f after\n", corpus,
                corpusBytes / mb, rounds, loadBefore, loadAfter);
    std::printf(
        "  pack:   engine %.2f s wall %.2f s CPU, qvxcab %.2f s wall %.2f s CPU, gcab -cz %.2f s wall %.2f s CPU\n",
        ep.wall, ep.processor, cp.wall, cp.processor, g.wall, g.processor);
    std::printf("          engine %.2fx as fast as gcab -cz, CPU engine/gcab %.2f; qvxcab %.2fx, CPU %.2f\n",
                g.wall / ep.wall, ep.processor / g.processor, g.wall / cp.wall, cp.processor / g.processor);
    std::printf("  size:   engine %.3f MB, qvxcab %.3f MB, gcab -cz %.3f MB -> engine/gcab %.4f\n", engineSize / mb,
                componentsSize / mb, gcabSize / mb, engineSize / gcabSize);
    std::printf(
        "  unpack: engine %.2f s wall %.2f s CPU, qvxcab %.2f s wall %.2f s CPU, cabextract %.2f s wall %.2f s CPU\n",
        eu.wall, eu.processor, cu.wall, cu.processor, c.wall, c.processor);
    std::printf("          engine %.2fx as fast as cabextract; qvxcab %.2fx\n", c.wall / eu.wall, c.wall / cu.wall);
    std::printf("  unpack, one core busy with another process: engine %.2f s, cabextract %.2f s -> %.2fx\n", eb.wall,
                cb.wall, cb.wall / eb.wall);
    std::printf("  verify: engine %.2f s wall %.2f s CPU, cabextract -t %.2f s wall %.2f s CPU -> %.2fx\n", ev.wall,
                ev.processor, ct.wall, ct.processor, ct.wall / ev.wall);
    std::printf(
        "  peak memory: packing %.1f MB engine, %.1f MB qvxcab; unpacking %.1f MB engine, %.1f MB qvxcab "
        "(gcab %.1f MB, cabextract %.1f MB)\n",
        ep.peakKilobytes / 1024.0, cp.peakKilobytes / 1024.0, eu.peakKilobytes / 1024.0, cu.peakKilobytes / 1024.0,
        g.peakKilobytes / 1024.0, c.peakKilobytes / 1024.0);
    std::fflush(stdout);
}

// The check of an archive as the program's verify command makes it, minus
// the agreement with index.txt, which a corpus has none of: true when every
// block was read and checked.
bool VerifyWithEngine(const fs::path& cabinet) {
    const restore::ArchiveCheck check = restore::VerifyArchive(cabinet, "");
    return check.Checked.size() >= 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The engine's own runs: this program started again by Compare.
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode == "pack")
        return bench::PackWithEngine(argv[2], argv[3]) ? 0 : 1;
    if (mode == "unpack")
        return bench::UnpackWithEngine(argv[2], argv[3]) ? 0 : 1;
    if (mode == "verify")
        return VerifyWithEngine(argv[2]) ? 0 : 1;

    const std::uintmax_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const fs::path build = bench::FindBuildFolder("qvxcab");
    const testsupport::TemporaryFolder folder("cabbench");
    const fs::path work = folder.Path();
    // Everything the children write stays in the work folder: their
    // temporary files, and no Wine prefix of the user's is consulted.
    setenv("TMPDIR", work.c_str(), 1);
    setenv("WINEPREFIX", (work / "no-prefix").c_str(), 1);

    bench::MakeRepetitiveCorpus(work / "repetitive", 12);
    Compare("repetitive", work / "repetitive", work, build, rounds);
    fs::remove_all(work / "repetitive");
    bench::MakeToolCorpus(work / "tool", megabytes);
    Compare("tool", work / "tool", work, build, rounds);
    fs::remove_all(work / "tool");
    bench::CopyMachineFiles(work / "machine", megabytes);
    Compare("machine", work / "machine", work, build, rounds);
    return 0;
}
