#pragma once

#include <thread>

namespace archive {

// A worker that runs Execute once on its own thread and stays allocated
// after it ends, until its component releases it.
//
// The thread runs a virtual of the most-derived object, so that object's
// destructor waits for it (WaitFor) while it is still whole; by the time this
// destructor runs the thread must have ended.
class TCabThread {
public:
    TCabThread() = default;
    virtual ~TCabThread() = default;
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
