/*
 * Runs a component to its end while the calling thread keeps handling events.
 */
#include "archive/run_to_end.h"

#include <QEventLoop>

#include "archive/cab_component.h"

namespace archive {

void RunToEnd(TCompressorBase& component, const std::function<void()>& start) {
    QEventLoop running;
    bool ended = false;
    const QMetaObject::Connection endWatch = QObject::connect(&component, &TCompressorBase::Ended, &running, [&] {
        ended = true;
        running.quit();
    });
    start();
    // A quit() before exec() is lost, so an end already announced must skip the loop.
    if (!ended)
        running.exec();
    QObject::disconnect(endWatch);
}

}  // namespace archive
