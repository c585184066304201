#pragma once

// Tells blocks of data that is compressed already (pictures, archives,
// packed installers) from the rest, cheaply: searching such a block for
// repeats takes most of the time of packing it and wins nothing.

#include <cstddef>
#include <vector>

#include <isa-l/igzip_lib.h>

namespace platform::cabinet {

class AlreadyCompressedTest {
public:
    AlreadyCompressedTest();

    // True when the block's bytes are spread almost evenly and a quick
    // compression of it saves less than one part in a hundred.
    bool Holds(const unsigned char* data, std::size_t size);

private:
    isal_zstream stream_;
    std::vector<unsigned char> levelBuffer_;
    std::vector<unsigned char> output_;
};

}  // namespace platform::cabinet
