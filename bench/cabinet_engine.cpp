// Cabinet engine against the real peers, in one run, with the engine called
// in this process (no process start counted): packing against `gcab -cz`
// (time and size) and unpacking against `cabextract`, on real files of this
// machine. Prints the best of three rounds and ratios; > 1 means the engine
// is faster.
//
// Usage: bench_cabinet_engine [SIZE-IN-MB] (100 unless given).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_support.h"
#include "cabinet_corpora.h"
#include "cabinet_engine_calls.h"
#include "support/temporary_folder.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const std::uintmax_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100;
    const testsupport::TemporaryFolder folder("cabbench");
    const fs::path work = folder.Path(), source = work / "src", out = work / "out";
    const std::uintmax_t copied = bench::CopyMachineFiles(source, megabytes);
    std::printf("data: %.1f MiB of documents, programs and libraries\n", copied / 1048576.0);
    // The names are relative because the gcab command first changes into source. CopyMachineFiles
    // leaves no quotes or spaces in them, so single quotes are enough for the shell.
    std::string names;
    for (const fs::path& file : bench::FilesUnder(source))
        names += " '" + fs::relative(file, source).string() + "'";

    // Start values far above any real time in seconds, so the first round's result always replaces
    // them.
    double ours = 1e9, gcab = 1e9, oursOut = 1e9, cabextract = 1e9;
    bool ok = true;
    // After a failure the remaining ok && steps of the round are skipped and no further round
    // starts; the times are then not printed.
    for (int round = 0; round < 3 && ok; ++round) {
        // Each round starts from an empty folder, so both unpackers create every file anew. The
        // last round's cabinets remain for the size comparison.
        fs::remove_all(out);
        fs::create_directories(out);
        ours = std::min(ours, bench::Measure(RUSAGE_SELF, [&] {
                                  ok = ok && bench::PackWithEngine(source, out / "ours.cab");
                              }).Wall);
        // gcab is a child process, but only the wall time is used, so the shell's start counts as
        // well.
        gcab = std::min(gcab, bench::Measure(RUSAGE_CHILDREN, [&] {
                                  ok = ok && std::system(("cd '" + source.string() + "' && gcab -cz '" +
                                                          (out / "gcab.cab").string() + "'" + names + " >/dev/null")
                                                             .c_str()) == 0;
                              }).Wall);
        oursOut = std::min(oursOut, bench::Measure(RUSAGE_SELF, [&] {
                                        ok = ok && bench::UnpackWithEngine(out / "ours.cab", out / "x-ours");
                                    }).Wall);
        cabextract =
            std::min(cabextract, bench::Measure(RUSAGE_CHILDREN, [&] {
                                     // cabextract reads the engine's cabinet, so both unpackers
                                     // get the same input. RunProgram reports failure by throwing,
                                     // not through ok.
                                     bench::RunProgram({"cabextract", "-q", "-d", (out / "x-cabextract").string(),
                                                        (out / "ours.cab").string()});
                                 }).Wall);
    }
    if (!ok)
        return 1;
    const auto oursSize = fs::file_size(out / "ours.cab");
    const auto gcabSize = fs::file_size(out / "gcab.cab");
    // The peer's time is divided by the engine's: 3 s against 1.5 s gives 2.00. The size ratio is
    // the other way round, so there a value below 1 means the engine's cabinet is smaller.
    std::printf("pack:   engine %.3f s, gcab -cz %.3f s, speed ratio %.2f\n", ours, gcab, gcab / ours);
    std::printf("size:   engine %ju, gcab -cz %ju, size ratio %.4f\n", oursSize, gcabSize,
                static_cast<double>(oursSize) / gcabSize);
    std::printf("unpack: engine %.3f s, cabextract %.3f s, speed ratio %.2f\n", oursOut, cabextract,
                cabextract / oursOut);
    return 0;
}
