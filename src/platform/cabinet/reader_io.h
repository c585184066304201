#pragma once

// The file callbacks an FDI context was created with, and the few reading
// steps every part of the reader needs.

#include <cstddef>
#include <cstdint>

#include "platform/cabinet/fdi.h"

namespace platform::cabinet {

struct ReaderIo {
    PFNOPEN open;
    PFNREAD read;
    PFNWRITE write;
    PFNCLOSE close;
    PFNSEEK seek;

    // True when exactly size bytes were read.
    bool ReadExact(std::intptr_t handle, void* buffer, std::size_t size) const {
        return read(handle, buffer, static_cast<unsigned>(size)) == size;
    }

    bool SeekTo(std::intptr_t handle, std::uint64_t offset) const {
        return seek(handle, static_cast<long>(offset), 0) == static_cast<long>(offset);
    }
};

}  // namespace platform::cabinet
