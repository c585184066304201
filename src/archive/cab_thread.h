#pragma once

#include <thread>

namespace archive {

// A worker that runs Execute once on its own thread and stays allocated
// after it ends, until its component releases it.
class TCabThread {
public:
    TCabThread() = default;
    virtual ~TCabThread();
    TCabThread(const TCabThread&) = delete;
    TCabThread& operator=(const TCabThread&) = delete;

    void Start();
    // Returns once Execute has ended; at once when it never started.
    void WaitFor();

protected:
    virtual void Execute() = 0;

private:
    std::thread thread_;
};

}  // namespace archive
