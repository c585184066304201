/*
 * Counts the cores in the calling thread's affinity mask, falling back on the standard library's
 * count and then on 1.
 */
#include "platform/cabinet/usable_cores.h"

#include <sched.h>

#include <thread>

namespace platform::cabinet {

unsigned UsableCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0)
        return static_cast<unsigned>(CPU_COUNT(&cores));
    // May be 0 when the number cannot be determined.
    const unsigned online = std::thread::hardware_concurrency();
    return online > 0 ? online : 1;
}

}  // namespace platform::cabinet
