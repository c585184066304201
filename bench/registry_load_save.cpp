// Load and save speed of a long-used prefix's registry file (tens of MB), with
// `cp` of the same file as the peer that sets the scale.

#include "platform/registry/hive.h"
#include "platform/registry/hive_cache.h"
#include "platform/registry/hive_file.h"
#include "platform/registry/registry.h"
#include "platform/registry/section_writer.h"
#include "platform/wine_prefix.h"
#include "support/hive_header.h"
#include "support/temporary_folder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace {

using platform::registry::RegistryValue;

// Set in main before the benchmarks run, since a registered benchmark function receives only its
// State.
std::filesystem::path benchFolder;
std::filesystem::path hiveFile;
// Length of the text GenerateHive wrote. All three benchmarks count this many bytes per pass, so
// their rates compare directly.
std::size_t hiveBytes = 0;

// Little-endian UTF-16 made by putting a zero byte after each char, which is right for ASCII input
// only. "one" gives 6 bytes, or 8 with the terminator.
std::string Utf16Of(const std::string& ascii, bool withNul = true) {
    std::string bytes;
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    if (withNul)
        bytes += std::string(2, '\0');
    return bytes;
}

// Keys and values shaped like a real user.reg: deep paths, many small strings,
// some long binary blobs, dwords, expandable and multi strings, non-ASCII names.
void GenerateHive(const std::filesystem::path& file, std::size_t targetBytes) {
    // The fixed seed makes mt19937 give the same sequence on every run, so results from different
    // runs rest on the same values.
    std::mt19937 random(12345);
    std::string text = testsupport::HiveHeader(testsupport::Hive::User);
    platform::registry::KeyNode node;
    // Only the size ends this loop. It is checked before each product and not between sections, so
    // the text can pass targetBytes by up to one product's ten sections.
    for (int vendor = 0; text.size() < targetBytes; ++vendor) {
        for (int product = 0; product < 20 && text.size() < targetBytes; ++product) {
            for (int section = 0; section < 10; ++section) {
                std::string path = "Software\\Vendor " + std::to_string(vendor) + "\\Продукт " +
                                   std::to_string(product) + "\\Settings" + std::to_string(section);
                // The node is reused for each section, so the values of the one before must go
                // first.
                node.values.clear();
                node.changedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1797301078 + section));
                // Between 4 and 15 values. A section with 4 gets only the first four kinds below,
                // one with 15 goes through all six twice and then starts again.
                int count = 4 + static_cast<int>(random() % 12);
                for (int index = 0; index < count; ++index) {
                    std::string name = "Value " + std::to_string(index);
                    switch (index % 6) {
                    case 0:
                        node.values.push_back({name, platform::registry::REG_SZ,
                                               Utf16Of("C:\\Program Files\\Vendor\\file" + std::to_string(random()))});
                        break;
                    case 1:
                        // One random byte repeated four times.
                        node.values.push_back(
                            {name, platform::registry::REG_DWORD, std::string(4, static_cast<char>(random()))});
                        break;
                    case 2: {
                        // 16 to 215 bytes.
                        std::string blob(16 + random() % 200, '\0');
                        for (char& byte : blob)
                            byte = static_cast<char>(random());
                        node.values.push_back({name, platform::registry::REG_BINARY, blob});
                        break;
                    }
                    case 3:
                        node.values.push_back(
                            {name, platform::registry::REG_EXPAND_SZ, Utf16Of("%USERPROFILE%\\AppData\\x")});
                        break;
                    case 4:
                        // Each string keeps its own terminator and an empty one ends the list: 8 +
                        // 8 + 2 = 18 bytes.
                        node.values.push_back({name, platform::registry::REG_MULTI_SZ,
                                               Utf16Of("one", true) + Utf16Of("two", true) + std::string(2, '\0')});
                        break;
                    default:
                        node.values.push_back({"Имя " + std::to_string(index), platform::registry::REG_SZ,
                                               Utf16Of("\"quoted\"\tand\\more")});
                        break;
                    }
                }
                text += '\n';
                platform::registry::AppendSection(text, path, node);
            }
        }
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a benchmark opens it.
    std::ofstream(file, std::ios::binary) << text;
    hiveBytes = text.size();
}

void LoadHive(benchmark::State& state) {
    for (auto _ : state) {
        // The result goes out of scope within the pass, so letting go of it is part of the
        // measured time.
        auto hive = platform::registry::ReadHiveFile(hiveFile, "");
        benchmark::DoNotOptimize(hive.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hiveBytes));
}

void SaveHiveAfterOneChange(benchmark::State& state) {
    platform::WinePrefix prefix(benchFolder);
    TRegistry(prefix, platform::registry::KEY_READ).OpenKey("Software", false);  // parsed once, outside the timing
    int round = 0;
    for (auto _ : state) {
        TRegistry registry(prefix);
        // One of the paths GenerateHive writes; the two must stay in step.
        registry.OpenKey("Software\\Vendor 3\\Продукт 4\\Settings5", false);
        // The counter gives each pass of this loop a different text from the pass before, so there
        // is a change to flush.
        registry.WriteString("Changed", std::to_string(round++));
        registry.Flush();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hiveBytes));
}

void CopyWithCp(benchmark::State& state) {
    // The first pass creates copy.reg and later ones overwrite it. Starting the shell and cp
    // counts in the time too.
    std::string command = "cp '" + hiveFile.string() + "' '" + (benchFolder / "copy.reg").string() + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("cp failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * hiveBytes));
}

}  // namespace

BENCHMARK(LoadHive)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(SaveHiveAfterOneChange)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
// Real time matters here: cp works in a child process, whose processor time would not show in this
// process's own.
BENCHMARK(CopyWithCp)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

int main(int argc, char** argv) {
    // Held until main returns, because the benchmarks read and write inside this folder.
    const testsupport::TemporaryFolder temporary("qvx-bench-registry");
    benchFolder = temporary.Path();
    hiveFile = benchFolder / "user.reg";
    // Must come before the benchmarks run, as it fills both the file and hiveBytes.
    GenerateHive(hiveFile, 32u << 20);
    std::cout << "registry file: " << hiveBytes / (1 << 20) << " MB\n";

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
