#pragma once

// Records and constants shared by the cabinet writer (fci.h) and reader
// (fdi.h). They follow the Windows Cabinet API so code written against
// cabinet.dll reads the same here; Windows' BOOL becomes bool, INT_PTR
// becomes std::intptr_t and ULONG becomes std::uint32_t.

#include <cstdint>
#include <string>
#include <utility>

namespace platform::cabinet {

// Error record filled by the library when a call fails. erfOper holds an
// FCIERROR or FDIERROR code, erfType the C run-time errno behind it (or 0),
// erfDetail which check failed, in words ("file entry 12: folder 7 of 2"),
// where the library knows more than the code says.
struct ERF {
    int erfOper = 0;
    int erfType = 0;
    bool fError = false;
    std::string erfDetail;
};
using PERF = ERF*;

// Fills the caller's error record, when it gave one, with a failure.
inline void RecordError(PERF record, int code, int systemError = 0, std::string detail = {}) {
    if (record) {
        record->erfOper = code;
        record->erfType = systemError;
        record->fError = true;
        record->erfDetail = std::move(detail);
    }
}

// Limits of the cabinet format.
constexpr unsigned CB_MAX_CHUNK = 32768U;           // uncompressed bytes in one data block
constexpr std::uint32_t CB_MAX_DISK = 0x7FFFFFFFU;  // largest cabinet
constexpr unsigned CB_MAX_FILENAME = 256;
constexpr unsigned CB_MAX_CABINET_NAME = 256;
constexpr unsigned CB_MAX_CAB_PATH = 256;
constexpr unsigned CB_MAX_DISK_NAME = 256;

// Compression word handed to FCIAddFile (low nibble: method).
using TCOMP = std::uint16_t;
constexpr TCOMP tcompMASK_TYPE = 0x000F;
constexpr TCOMP tcompTYPE_NONE = 0x0000;
constexpr TCOMP tcompTYPE_MSZIP = 0x0001;
constexpr TCOMP tcompTYPE_QUANTUM = 0x0002;  // not built: asking for it fails
constexpr TCOMP tcompTYPE_LZX = 0x0003;      // not built: asking for it fails
constexpr TCOMP tcompBAD = 0x000F;
constexpr TCOMP tcompMASK_LZX_WINDOW = 0x1F00;
constexpr TCOMP tcompLZX_WINDOW_LO = 0x0F00;
constexpr TCOMP tcompLZX_WINDOW_HI = 0x1500;
constexpr int tcompSHIFT_LZX_WINDOW = 8;
constexpr TCOMP tcompMASK_QUANTUM_LEVEL = 0x00F0;
constexpr TCOMP tcompQUANTUM_LEVEL_LO = 0x0010;
constexpr TCOMP tcompQUANTUM_LEVEL_HI = 0x0070;
constexpr int tcompSHIFT_QUANTUM_LEVEL = 4;
constexpr TCOMP tcompMASK_QUANTUM_MEM = 0x1F00;
constexpr TCOMP tcompQUANTUM_MEM_LO = 0x0A00;
constexpr TCOMP tcompQUANTUM_MEM_HI = 0x1500;
constexpr int tcompSHIFT_QUANTUM_MEM = 8;
constexpr TCOMP tcompMASK_RESERVED = 0xE000;

// File attributes as stored in a cabinet entry.
constexpr std::uint16_t A_RDONLY = 0x01;
constexpr std::uint16_t A_HIDDEN = 0x02;
constexpr std::uint16_t A_SYSTEM = 0x04;
constexpr std::uint16_t A_ARCH = 0x20;
constexpr std::uint16_t A_EXEC = 0x40;         // run after extraction
constexpr std::uint16_t A_NAME_IS_UTF = 0x80;  // name is UTF-8, not the code page

// Open flags passed to the open callbacks. They carry the Windows C run-time's
// values, not the host's, hence the CRT_ prefix: O_CREAT and its kin are
// macros of <fcntl.h> with other values.
constexpr int CRT_O_RDONLY = 0x0000;
constexpr int CRT_O_WRONLY = 0x0001;
constexpr int CRT_O_RDWR = 0x0002;
constexpr int CRT_O_APPEND = 0x0008;
constexpr int CRT_O_CREAT = 0x0100;
constexpr int CRT_O_TRUNC = 0x0200;
constexpr int CRT_O_EXCL = 0x0400;
constexpr int CRT_O_BINARY = 0x8000;

// Permission bits passed with CRT_O_CREAT (S_IREAD and S_IWRITE are host macros).
constexpr int CRT_S_IREAD = 0x0100;
constexpr int CRT_S_IWRITE = 0x0080;

// Memory callbacks (both halves of the API take the same pair).
using PFNALLOC = void* (*)(std::uint32_t cb);
using PFNFREE = void (*)(void* memory);

}  // namespace platform::cabinet
