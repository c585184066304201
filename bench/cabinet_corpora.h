#pragma once

// The corpora the cabinet benchmarks run on: the corpus tool's backup-shaped
// data, real files found on this machine (documents, programs, libraries,
// Windows DLLs), since made-up data can flatter a coder, and highly
// repetitive text.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "bench_support.h"

namespace bench {

// Writes about megabytes of the corpus tool's data into folder.
inline void MakeToolCorpus(const std::filesystem::path& folder, std::uintmax_t megabytes) {
    RunProgram({(FindBuildFolder("cabcorpus") / "cabcorpus").string(), folder.string(), std::to_string(megabytes)});
}

// Copies about megabytes of regular files into folder, an equal share from
// each source, under plain names (an index and the letters, digits, dots and
// dashes of the original) so that shells and cabinets take them as they are.
inline std::uintmax_t CopyMachineFiles(const std::filesystem::path& folder, std::uintmax_t megabytes) {
    namespace fs = std::filesystem;
    const std::vector<fs::path> sources = {
        "/usr/share/doc", "/usr/bin", "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/x86_64-linux-gnu"};
    const std::uintmax_t share = (megabytes << 20) / sources.size();
    std::uintmax_t total = 0, index = 0;
    for (const fs::path& source : sources) {
        const fs::path target = folder / source.filename();
        fs::create_directories(target);
        std::uintmax_t copied = 0;
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(source, fs::directory_options::skip_permission_denied, error);
             it != fs::recursive_directory_iterator() && copied < share; it.increment(error)) {
            if (error || it->is_symlink() || !it->is_regular_file())
                continue;
            const std::uintmax_t size = it->file_size(error);
            if (error || size == 0 || copied + size > share + (share >> 3))
                continue;
            std::string name = std::to_string(index++) + "_" + it->path().filename().string();
            std::replace_if(
                name.begin(), name.end(),
                [](char c) {
                    return !(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_');
                },
                '_');
            if (fs::copy_file(it->path(), target / name.substr(0, 120), error))
                copied += size;
        }
        total += copied;
    }
    return total;
}

// Writes about megabytes of one mail-like line of a dozen words repeated
// into folder: blocks that compress a hundredfold, where what little each
// block costs shows.
inline void MakeRepetitiveCorpus(const std::filesystem::path& folder, std::uintmax_t megabytes) {
    std::filesystem::create_directories(folder);
    const std::string line = "Dear team, please review the attached report before our meeting tomorrow morning.\r\n";
    std::string text;
    while (text.size() < (megabytes << 20))
        text += line;
    std::FILE* file = std::fopen((folder / "mail.txt").c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
        throw std::runtime_error("the repetitive corpus cannot be written");
}

// Every regular file under folder, in a fixed order.
inline std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace bench
