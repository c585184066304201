#pragma once

#include "platform/crypto/byte_stream.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::crypto {

// Hands each block to a writer thread and returns at once, so the next chunk
// is enciphered while the previous one goes to the file: putting new pages
// into the page cache costs about as much as the cipher does. Holds one block
// beside the caller's.
class WriteBehindSink : public ByteSink {
public:
    explicit WriteBehindSink(ByteSink& target);
    WriteBehindSink(const WriteBehindSink&) = delete;
    WriteBehindSink& operator=(const WriteBehindSink&) = delete;
    ~WriteBehindSink() override;

    // False once any earlier block failed to reach the target.
    bool Write(std::span<const std::uint8_t> bytes) override;

    // Waits for the last block; true when every block reached the target.
    bool Finish();

private:
    void WriteBlocks();

    ByteSink& target_;
    std::vector<std::uint8_t> block_;
    bool pending_ = false;
    bool failed_ = false;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable blockReady_;
    std::condition_variable blockWritten_;
    std::thread writer_;
};

}  // namespace platform::crypto
