#pragma once

// Acts on a modal window that the code under test opens on its own, from a
// timer that looks at every turn of the event loop.

#include <QApplication>
#include <QTimer>

#include <functional>

// Once the active modal window is a Window for which ready holds (any Window
// without it), act runs on it, once.
template <typename Window>
class WhenModal {
public:
    explicit WhenModal(std::function<void(Window*)> act, std::function<bool(Window*)> ready = {}) {
        watch_.setInterval(0);
        QObject::connect(&watch_, &QTimer::timeout, [this, act = std::move(act), ready = std::move(ready)] {
            auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (!window || (ready && !ready(window)))
                return;
            watch_.stop();
            acted_ = true;
            act(window);
        });
        watch_.start();
    }

    bool Acted() const { return acted_; }

private:
    QTimer watch_;
    bool acted_ = false;
};
