// Packs and unpacks two corpora with the cabinet components (through
// qvxcab) and with the real peers, gcab -cz and cabextract, in one run:
// the corpus tool's backup-shaped data and real files of this machine.
// Reports, per corpus, the medians of wall and processor time, the speed
// and size ratios, and peak memory.
//
// Usage: bench_cabinet_archive [SIZE-IN-MB [ROUNDS]] (300 MB per corpus and
// 3 rounds unless given). Looks for qvxcab and cabcorpus in QVX_BUILD_DIR,
// else beside or above itself.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cabinet_corpora.h"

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

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

double LoadAverage() {
    double load = 0;
    getloadavg(&load, 1);
    return load;
}

void Compare(const char* corpus, const fs::path& source, const fs::path& work, const fs::path& build, int rounds) {
    std::uintmax_t corpusBytes = 0;
    for (const fs::path& file : bench::FilesUnder(source)) corpusBytes += fs::file_size(file);
    const fs::path ours = work / "ours.cab", theirs = work / "gcab.cab";
    Runs pack, gcab, unpack, cabextract;
    const double loadBefore = LoadAverage();
    for (int round = 0; round < rounds; ++round) {
        fs::remove(ours);
        fs::remove(theirs);
        pack.Add(RunMeasured(Quote(build / "qvxcab") + " c " + Quote(ours) + " " + Quote(source)));
        gcab.Add(RunMeasured("cd " + Quote(source) + " && gcab -cz " + Quote(theirs) + " $(find * -type f)"));
        fs::remove_all(work / "out1");
        fs::remove_all(work / "out2");
        unpack.Add(RunMeasured(Quote(build / "qvxcab") + " x " + Quote(ours) + " " + Quote(work / "out1")));
        cabextract.Add(RunMeasured("cabextract -q -d " + Quote(work / "out2") + " " + Quote(ours)));
    }
    const double loadAfter = LoadAverage();
    const double ourSize = static_cast<double>(fs::file_size(ours));
    const double gcabSize = static_cast<double>(fs::file_size(theirs));
    const double mb = 1024.0 * 1024.0;
    const Run p = pack.Median(), g = gcab.Median(), u = unpack.Median(), c = cabextract.Median();

    std::printf("%s corpus: %.1f MB, medians of %d rounds, load %.2f before, %.2f after\n", corpus,
                corpusBytes / mb, rounds, loadBefore, loadAfter);
    std::printf("  pack:   ours %.2f s wall %.2f s CPU, gcab -cz %.2f s wall %.2f s CPU -> %.2fx as fast, "
                "CPU ours/gcab %.2f\n",
                p.wall, p.processor, g.wall, g.processor, g.wall / p.wall, p.processor / g.processor);
    std::printf("  size:   ours %.2f MB, gcab -cz %.2f MB -> ours/gcab %.4f\n", ourSize / mb, gcabSize / mb,
                ourSize / gcabSize);
    std::printf("  unpack: ours %.2f s wall %.2f s CPU, cabextract %.2f s wall %.2f s CPU -> %.2fx as fast\n", u.wall,
                u.processor, c.wall, c.processor, c.wall / u.wall);
    std::printf("  peak memory: packing %.1f MB, unpacking %.1f MB (gcab %.1f MB, cabextract %.1f MB)\n",
                p.peakKilobytes / 1024.0, u.peakKilobytes / 1024.0, g.peakKilobytes / 1024.0,
                c.peakKilobytes / 1024.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uintmax_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const fs::path build = bench::FindBuildFolder("qvxcab");
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/cabbench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path work = pattern;
    // Everything the children write stays in the work folder: their
    // temporary files, and no Wine prefix of the user's is consulted.
    setenv("TMPDIR", work.c_str(), 1);
    setenv("WINEPREFIX", (work / "no-prefix").c_str(), 1);

    bench::MakeToolCorpus(work / "tool", megabytes);
    Compare("tool", work / "tool", work, build, rounds);
    fs::remove_all(work / "tool");
    bench::CopyMachineFiles(work / "machine", megabytes);
    Compare("machine", work / "machine", work, build, rounds);
    std::error_code error;
    fs::remove_all(work, error);
    return 0;
}
