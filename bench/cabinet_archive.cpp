// Packs and unpacks a backup-shaped corpus of about 300 MB with the cabinet
// components (through qvxcab) and with the real peers, gcab -cz and
// cabextract, in one run, and reports ratios and peak memory.
//
// Usage: bench_cabinet_archive [SIZE-IN-MB] (300 unless given). Looks for
// qvxcab and cabcorpus in QVX_BUILD_DIR, else beside or above itself.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"

namespace fs = std::filesystem;

namespace {

struct Measure {
    double seconds = 1e300;
    long peakKilobytes = 0;
};

// Runs a shell command as a child; its wall time and its peak resident size.
Measure RunMeasured(const std::string& command) {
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
    return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

Measure Best(const Measure& a, const Measure& b) {
    return {std::min(a.seconds, b.seconds), std::max(a.peakKilobytes, b.peakKilobytes)};
}

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

}  // namespace

int main(int argc, char** argv) {
    const std::string megabytes = argc > 1 ? argv[1] : "300";
    const fs::path build = bench::FindBuildFolder("qvxcab");
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/cabbench-XXXXXX";
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path work = pattern;
    // Everything the children write stays in the work folder: their
    // temporary files, and no Wine prefix of the user's is consulted.
    setenv("TMPDIR", work.c_str(), 1);
    setenv("WINEPREFIX", (work / "no-prefix").c_str(), 1);

    const fs::path source = work / "src";
    RunMeasured(Quote(build / "cabcorpus") + " " + Quote(source) + " " + megabytes);
    std::uintmax_t corpusBytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source))
        if (entry.is_regular_file()) corpusBytes += entry.file_size();

    const fs::path ours = work / "ours.cab", theirs = work / "gcab.cab";
    Measure pack, gcab, unpack, cabextract;
    for (int round = 0; round < 3; ++round) {
        fs::remove(ours);
        fs::remove(theirs);
        pack = Best(pack, RunMeasured(Quote(build / "qvxcab") + " c " + Quote(ours) + " " + Quote(source)));
        gcab = Best(gcab, RunMeasured("cd " + Quote(source) + " && gcab -cz " + Quote(theirs) + " $(find * -type f)"));
        fs::remove_all(work / "out1");
        fs::remove_all(work / "out2");
        unpack = Best(unpack, RunMeasured(Quote(build / "qvxcab") + " x " + Quote(ours) + " " + Quote(work / "out1")));
        cabextract = Best(cabextract, RunMeasured("cabextract -q -d " + Quote(work / "out2") + " " + Quote(ours)));
    }
    const double ourSize = static_cast<double>(fs::file_size(ours));
    const double gcabSize = static_cast<double>(fs::file_size(theirs));
    const double mb = 1024.0 * 1024.0;

    std::printf("corpus: %.1f MB in %s\n", corpusBytes / mb, source.c_str());
    std::printf("pack:   ours %.2f s, gcab -cz %.2f s  -> ours is %.2fx faster\n", pack.seconds, gcab.seconds,
                gcab.seconds / pack.seconds);
    std::printf("size:   ours %.1f MB, gcab -cz %.1f MB -> ours/gcab = %.4f\n", ourSize / mb, gcabSize / mb,
                ourSize / gcabSize);
    std::printf("unpack: ours %.2f s, cabextract %.2f s -> ours is %.2fx as fast\n", unpack.seconds,
                cabextract.seconds, cabextract.seconds / unpack.seconds);
    std::printf("peak memory: packing %.1f MB, unpacking %.1f MB (gcab %.1f MB, cabextract %.1f MB)\n",
                pack.peakKilobytes / 1024.0, unpack.peakKilobytes / 1024.0, gcab.peakKilobytes / 1024.0,
                cabextract.peakKilobytes / 1024.0);
    std::error_code error;
    fs::remove_all(work, error);
    return 0;
}
