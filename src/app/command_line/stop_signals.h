#pragma once

#include <QObject>

class QSocketNotifier;

namespace app {

// SIGINT and SIGTERM, turned into Stopped on the main thread: the handler
// only writes a byte to a socket pair, which the event loop reads, so a run
// stops at its next look at pending events, as it does for a Cancel click.
// The default handling comes back when this is destroyed. One at a time.
class StopSignals : public QObject {
    Q_OBJECT
public:
    StopSignals();
    ~StopSignals() override;

    bool Received() const { return received_; }

signals:
    void Stopped();

private:
    QSocketNotifier* notifier_ = nullptr;
    bool received_ = false;
};

}  // namespace app
