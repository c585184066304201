#pragma once

// Whole files and throw-away contents for tests.

#include <cstddef>
#include <filesystem>
#include <string>

namespace testsupport {

// Writes the bytes as the whole file, making its folders first.
void WriteFile(const std::filesystem::path& path, const std::string& contents);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Bytes no compressor can shrink, the same for the same seed.
std::string RandomBytes(std::size_t size, unsigned seed);

}  // namespace testsupport
