// Staging a My Documents of about 1 GB (many small files, some medium, a few
// large) against `cp -r` of the same tree in the same run. Each order is run
// once: cp first, then ours; ours first, then cp. The page cache cannot be
// dropped here, so both see the same warm source; writes are synced before
// every timed run so that one run's write-back is not charged to the next.
// Wall time on a busy disk varies from run to run, so the processor time of
// each copier (cp as a child, ours in this process) is reported beside it.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

#include "backup/staging_engine_folder_copies.h"
#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"

namespace {

namespace fs = std::filesystem;
using bench::Measure;
using bench::Timing;

struct TreeSize {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

class RandomBytes {
public:
    explicit RandomBytes(std::size_t size) : data_(size) {
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (char& byte : data_) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            byte = static_cast<char>(state);
        }
    }
    // A slice that differs from file to file.
    const char* At(std::uint64_t seed, std::size_t length) const {
        return data_.data() + (seed * 7919) % (data_.size() - length);
    }
    std::size_t Size() const { return data_.size(); }

private:
    std::vector<char> data_;
};

void WriteFile(const fs::path& path, const RandomBytes& source, std::uint64_t seed, std::uint64_t size,
               TreeSize& total) {
    std::ofstream file(path, std::ios::binary);
    constexpr std::size_t kPiece = 1 << 20;
    for (std::uint64_t written = 0; written < size;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - written));
        file.write(source.At(seed + written / kPiece, piece), static_cast<std::streamsize>(piece));
        written += piece;
    }
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    ++total.files;
    total.bytes += size;
}

TreeSize MakeDocuments(const fs::path& documents) {
    const RandomBytes source(8 << 20);
    TreeSize total;
    std::uint64_t seed = 1;
    for (int folder = 0; folder < 40; ++folder) {
        const fs::path dir = documents / "Small" / ("Folder " + std::to_string(folder)) / "Inner";
        fs::create_directories(dir);
        for (int file = 0; file < 400; ++file) {
            const std::uint64_t size = 1024 + (seed * 2654435761u) % (31 * 1024);
            WriteFile((file % 2 ? dir : dir.parent_path()) / ("note " + std::to_string(file) + ".txt"), source, seed++,
                      size, total);
        }
    }
    fs::create_directories(documents / "Medium");
    for (int file = 0; file < 150; ++file) {
        const std::uint64_t size = (1 << 20) + (seed * 2654435761u) % (3 << 20);
        WriteFile(documents / "Medium" / ("photo " + std::to_string(file) + ".jpg"), source, seed++, size, total);
    }
    fs::create_directories(documents / "Large");
    for (int file = 0; file < 4; ++file)
        WriteFile(documents / "Large" / ("video " + std::to_string(file) + ".avi"), source, seed++, 100 << 20, total);
    return total;
}

void PrintRound(const char* title, const Timing& peer, const Timing& ours) {
    std::printf(
        "%s cp -r %.3f s wall / %.3f s cpu, CopyMyDocuments %.3f s wall / %.3f s cpu; "
        "ratio wall %.2f, cpu %.2f\n",
        title, peer.Wall, peer.Processor, ours.Wall, ours.Processor, ours.Wall / peer.Wall,
        ours.Processor / peer.Processor);
}

}  // namespace

int main() {
    const testsupport::HandMadePrefix handMade(
        "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1700000000\n"
        "\"Personal\"=\"C:\\\\users\\\\bench\\\\Documents\"\n");
    const fs::path work = handMade.Folder();
    const fs::path prefix = handMade.Root();
    const fs::path documents = prefix / "drive_c" / "users" / "bench" / "Documents";
    const fs::path staging = prefix / "drive_c" / "Staging";
    const fs::path cpTarget = work / "cp-copy";
    int exitCode = 0;
    try {
        fs::create_directories(documents);
        fs::create_directories(staging);
        const TreeSize tree = MakeDocuments(documents);
        std::printf("My Documents: %llu files, %.1f MiB\n", static_cast<unsigned long long>(tree.files),
                    static_cast<double>(tree.bytes) / (1 << 20));

        std::vector<std::string> lines;
        auto ours = [&] {
            lines.clear();
            return Measure(RUSAGE_SELF, [&] { backup::CopyMyDocuments(lines, "C:\\Staging", {}); });
        };
        auto peer = [&] {
            return Measure(RUSAGE_CHILDREN, [&] {
                bench::RunProgram({"cp", "-r", documents.string(), cpTarget.string()});
            });
        };
        auto clean = [&] {
            fs::remove_all(cpTarget);
            for (const auto& entry : fs::directory_iterator(staging))
                fs::remove(entry.path());
        };

        const Timing peerFirst = peer();
        const Timing oursSecond = ours();
        if (lines.size() != tree.files + 1 + 40 * 2 + 3)
            throw std::runtime_error("staging left out items: " + std::to_string(lines.size()) + " lines");
        clean();
        const Timing oursFirst = ours();
        const Timing peerSecond = peer();
        clean();

        PrintRound("cp -r first:", peerFirst, oursSecond);
        PrintRound("ours first: ", peerSecond, oursFirst);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_staging: %s\n", error.what());
        exitCode = 1;
    }
    return exitCode;
}
