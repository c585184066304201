#pragma once

// Whole files and throw-away contents for tests.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// Writes the bytes as the whole file, making its folders first.
void WriteFile(const std::filesystem::path& path, const std::string& contents);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Everything below root, links not followed: each path relative to root
// (with '/') mapped to the file's contents, "<folder>" for a folder and
// "<link>" for a link. Empty when root cannot be read.
std::map<std::string, std::string> ReadTree(const std::filesystem::path& root);

// Bytes no compressor can shrink, the same for the same seed.
std::string RandomBytes(std::size_t size, unsigned seed);

}  // namespace testsupport
