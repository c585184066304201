#pragma once

#include "platform/crypto/byte_stream.h"

#include <cstdint>
#include <filesystem>

namespace platform::crypto {

// A regular file read from its start.
class FileSource : public ByteSource {
public:
    explicit FileSource(const std::filesystem::path& path);
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    // False when the path could not be opened or is not a regular file.
    bool IsOpen() const { return descriptor_ >= 0; }
    std::uint64_t Size() const { return size_; }

    std::optional<std::size_t> Read(std::span<std::uint8_t> buffer) override;

private:
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

// Output that appears under its destination name only once it is complete: it
// is written to a fresh temporary file of mode 0600 beside the destination,
// synced and renamed on Commit. Dropped without Commit, the temporary file is removed, so a failed or
// stopped run leaves nothing behind and never touches an existing file.
class ReplacingFileSink : public ByteSink {
public:
    explicit ReplacingFileSink(const std::filesystem::path& destination);
    ReplacingFileSink(const ReplacingFileSink&) = delete;
    ReplacingFileSink& operator=(const ReplacingFileSink&) = delete;
    ~ReplacingFileSink() override;

    bool IsOpen() const { return descriptor_ >= 0; }
    bool Write(std::span<const std::uint8_t> bytes) override;
    bool Commit();

private:
    void Discard();

    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    int descriptor_ = -1;
};

}  // namespace platform::crypto
