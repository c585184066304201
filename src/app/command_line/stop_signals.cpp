/*
 * Carries a signal out of its handler into the event loop through a socket pair.
 */
#include "app/command_line/stop_signals.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace app {

namespace {

int signalSockets[2] = {-1, -1};

// Only write is called, as a handler may use async-signal-safe functions alone. The socket does
// not block, and a byte lost to a full buffer does no harm, since those waiting already wake the
// reader.
void OnStopSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

void Handle(int number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
}

}  // namespace

StopSignals::StopSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Drained completely, or the notifier would fire again.
        while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {}
        if (received_)
            return;
        received_ = true;
        emit Stopped();
    });
    Handle(SIGINT, OnStopSignal);
    Handle(SIGTERM, OnStopSignal);
}

// The handlers go first, so none writes to a closed socket.
StopSignals::~StopSignals() {
    Handle(SIGINT, SIG_DFL);
    Handle(SIGTERM, SIG_DFL);
    delete notifier_;
    for (int& socket : signalSockets) {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
}

}  // namespace app
