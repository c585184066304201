#pragma once

// The environment the restore benchmarks work on: the sample environment
// grown to a size with the corpus tool's mail stores and documents and a
// tree of small notes, so a restore meets both large and many files.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/test_files.h"
#include "bench_support.h"
#include "mailenv/identities.h"
#include "platform/windows_paths.h"
#include "platform/wine_prefix.h"

namespace bench {

// Files of pseudo-random words, so they compress as documents do.
inline void WriteNotes(const std::filesystem::path& folder, int count, std::uint64_t& seed) {
    static const char* const kWords[] = {"invoice", "meeting", "garden", "report", "travel", "summary",  "weekend",
                                         "budget",  "draft",   "office", "review", "answer", "tomorrow", "family"};
    std::filesystem::create_directories(folder);
    for (int file = 0; file < count; ++file) {
        std::string text;
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t size = 2048 + (seed >> 33) % (30 * 1024);
        while (text.size() < size) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            text += kWords[(seed >> 40) % (sizeof kWords / sizeof kWords[0])];
            text += (seed >> 20) % 9 ? " " : ".\r\n";
        }
        testsupport::WriteFile(folder / ("note " + std::to_string(file) + ".txt"), text);
    }
}

// The sample environment in prefix grown to about `megabytes`: the corpus
// tool's mail stores shared out to the identities, its documents and a tree
// of small notes in My Documents. work holds the corpus meanwhile; the
// prefix becomes the current one.
inline void MakeRestoreEnvironment(const std::filesystem::path& work, const std::filesystem::path& prefix,
                                   unsigned megabytes) {
    namespace fs = std::filesystem;
    const fs::path build = FindBuildFolder("qvx-sample-env");
    RunProgram({(build / "qvx-sample-env").string(), prefix.string()});
    platform::SetCurrentPrefix(prefix);
    const fs::path corpus = work / "corpus";
    RunProgram({(build / "cabcorpus").string(), corpus.string(), std::to_string(megabytes * 9 / 10)});

    std::vector<std::string> identities;
    mailenv::GetIdentityList(identities);
    for (int i = 0; i < 8; ++i) {
        const fs::path store = platform::ToHostPath(mailenv::GetIdentityStoreRoot(identities[i % identities.size()]));
        fs::rename(corpus / ("0_store" + std::to_string(i) + ".dbx"),
                   store / ("Archive " + std::to_string(i) + ".dbx"));
    }
    const fs::path documents = platform::ToHostPath(mailenv::GetMyDocumentsFolder());
    fs::rename(corpus / "docs", documents / "Corpus");
    std::uint64_t seed = 1;
    for (int folder = 0; folder < 40; ++folder)
        WriteNotes(documents / "Notes" / ("Folder " + std::to_string(folder)) / (folder % 2 ? "Inner" : ""), 100, seed);
    fs::remove_all(corpus);
}

// The bytes of the regular files below path.
inline std::uintmax_t SizeOf(const std::filesystem::path& path) {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

}  // namespace bench
