#pragma once

namespace platform::cabinet {

// The cores this process may run on (its affinity, which taskset and
// containers narrow), at least 1.
unsigned UsableCores();

}  // namespace platform::cabinet
