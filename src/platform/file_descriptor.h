#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace platform {

// An open file descriptor, closed when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return descriptor_; }
    // Closes now, so that a failing close can be told.
    bool Close();

private:
    int descriptor_;
};

// Every byte written, going on after interruptions; false on an error.
bool WriteFully(int descriptor, std::span<const std::byte> bytes);

// Reads until the buffer is full or the file ends, going on after
// interruptions: the count read, or nothing on an error.
std::optional<std::size_t> ReadFully(int descriptor, std::span<std::byte> buffer);

}  // namespace platform
