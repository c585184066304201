// libFuzzer target: the cabinet reader over an in-memory cabinet. Extracted
// data goes to memory sinks; every entry is extracted. Every refusal must say
// which check failed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cabinet/fdi.h"

namespace {

namespace cabinet = platform::cabinet;

// Handle 1 is the cabinet; handles from 2 on are extraction targets.
struct MemoryFiles {
    // Borrowed from the fuzzer for one run and never freed here.
    const std::uint8_t* cabinet = nullptr;
    std::size_t size = 0;
    // May lie beyond size after a seek; Read copes with that.
    std::size_t position = 0;
    std::size_t written = 0;
};

// The callbacks are given no pointer to state of their own, so what they share has to live outside
// them.
thread_local MemoryFiles files;

void* Allocate(std::uint32_t size) {
    return std::malloc(size);
}
void Free(void* memory) {
    std::free(memory);
}

std::intptr_t Open(char* name, int, int) {
    if (std::strcmp(name, "input.cab") != 0)
        return -1;
    files.position = 0;
    return 1;
}

unsigned Read(std::intptr_t handle, void* buffer, unsigned count) {
    if (handle != 1)
        return static_cast<unsigned>(-1);
    // Without the comparison a position past the end would wrap round: size 10 and position 12
    // must give 0 bytes, not a huge count.
    std::size_t available = files.position < files.size ? files.size - files.position : 0;
    std::size_t take = count < available ? count : available;
    std::memcpy(buffer, files.cabinet + files.position, take);
    files.position += take;
    return static_cast<unsigned>(take);
}

unsigned Write(std::intptr_t handle, void*, unsigned count) {
    // Only extraction handles may be written to. The data is dropped and just its length is added
    // up, yet the full count is returned so that extraction goes on.
    if (handle < 2)
        return static_cast<unsigned>(-1);
    files.written += count;
    return count;
}

int Close(std::intptr_t) {
    return 0;
}

long Seek(std::intptr_t handle, long distance, int origin) {
    if (handle != 1)
        return -1;
    // Origin 0 counts from the start, 1 from the current position, anything else from the end:
    // with size 100, a distance of -4 from the end gives 96.
    long base = origin == 0 ? 0 : origin == 1 ? static_cast<long>(files.position) : static_cast<long>(files.size);
    long target = base + distance;
    if (target < 0)
        return -1;
    files.position = static_cast<std::size_t>(target);
    return target;
}

std::intptr_t Notify(cabinet::FDINOTIFICATIONTYPE type, cabinet::PFDINOTIFICATION) {
    switch (type) {
    // Handle 2 accepts the entry, and Write takes it as a target.
    case cabinet::fdintCOPY_FILE: return 2;
    case cabinet::fdintCLOSE_FILE_INFO: return 1;
    case cabinet::fdintNEXT_CABINET: return -1;  // a single cabinet only
    default: return 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    files = MemoryFiles{data, size, 0, 0};
    cabinet::ERF error;
    cabinet::HFDI context =
        cabinet::FDICreate(Allocate, Free, Open, Read, Write, Close, Seek, cabinet::cpuUNKNOWN, &error);
    if (!context)
        return 0;
    cabinet::FDICABINETINFO info;
    std::intptr_t handle = Open(const_cast<char*>("input.cab"), 0, 0);
    // Refusing the input is a normal result; only a refusal without a detail text stops the
    // fuzzer.
    if (!cabinet::FDIIsCabinet(context, handle, &info) && error.erfDetail.empty())
        std::abort();
    // Must match the name Open accepts. It is a string of its own because FDICopy takes a writable
    // pointer.
    std::string name = "input.cab";
    std::string folder;
    if (!cabinet::FDICopy(context, name.data(), folder.data(), 0, Notify, nullptr, nullptr) && error.erfDetail.empty())
        std::abort();
    cabinet::FDIDestroy(context);
    return 0;
}
