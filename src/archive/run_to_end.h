#pragma once

#include <functional>

namespace archive {

class TCompressorBase;

// Starts a component's run with start() and waits in a local event loop until
// the component has announced its end, so that a cancel (a button, a stop
// signal) still arrives as an event meanwhile. An end announced before start()
// returns is not missed.
void RunToEnd(TCompressorBase& component, const std::function<void()>& start);

}  // namespace archive
