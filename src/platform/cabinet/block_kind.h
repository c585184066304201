#pragma once

// Tells, cheaply, what kind of data a block holds, so that packing spends
// its time where it wins bytes: data compressed already (pictures, archives,
// packed installers) gains nothing from a search for repeats, and text gains
// from a deeper one far more than program files and other binary data do.

#include <cstddef>
#include <vector>

#include <isa-l/igzip_lib.h>

namespace platform::cabinet {

enum class BlockKind { AlreadyCompressed, Text, Other };

class BlockKindTest {
public:
    BlockKindTest();

    // AlreadyCompressed when the block's bytes are spread almost evenly and
    // a quick compression of it saves less than one part in a hundred; Text
    // when nearly all of it is printable characters and line breaks.
    BlockKind Of(const unsigned char* data, std::size_t size);

private:
    bool ShrinksLittle(const unsigned char* data, std::size_t size);

    isal_zstream stream_;
    std::vector<unsigned char> levelBuffer_;
    std::vector<unsigned char> output_;
};

}  // namespace platform::cabinet
