/*
 * Writes and reads whole files as raw bytes, turns a folder tree into a map that tests can
 * compare, and makes repeatable random contents.
 */
#include "support/test_files.h"

#include <fstream>
#include <iterator>
#include <random>

namespace testsupport {

void WriteFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the bytes are written out before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << contents;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> ReadTree(const std::filesystem::path& root) {
    std::map<std::string, std::string> tree;
    std::error_code error;
    // With the error_code forms, an unreadable folder ends the walk instead of throwing.
    for (std::filesystem::recursive_directory_iterator entry(root, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string relative = entry->path().lexically_relative(root).generic_string();
        // Links are tested first because is_directory follows them: a link to a folder would
        // otherwise show as "<folder>".
        if (entry->is_symlink())
            tree[relative] = "<link>";
        else if (entry->is_directory())
            tree[relative] = "<folder>";
        else
            tree[relative] = ReadFile(entry->path());
    }
    return tree;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed.
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes)
        byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

}  // namespace testsupport
