#pragma once

// Reading Microsoft Cabinet files, in the shape of the Windows FDI calls.
//
// FDICreate opens a context; FDIIsCabinet reads a cabinet's header from an
// open handle; FDICopy walks a cabinet and, through the notification
// callback, lets the caller choose a target handle for each entry and
// writes the entry's data to it; FDIDestroy releases the context. As in
// Windows, the file callbacks take no user value; the notification record
// carries the user value given to FDICopy. Entry names are reported as
// stored (backslashes); EntryNameToRelativePath (entry_name.h) makes a safe
// host path of one. Every offset and length read from a cabinet is checked
// before use: damage ends the call with an error in the ERF record, whose
// erfDetail says which check failed, and a false result. The library throws
// nothing itself; an exception thrown by a callback passes through FDICopy
// unchanged after the cabinet is closed.
//
// The open callback must refuse what is not a regular file (a FIFO named by
// a hostile header as the next cabinet would otherwise block the reader
// forever). Entries that share data are refused: each folder is decoded
// once, in one pass, so the work stays bounded by the cabinet's size.

#include <cstdint>

#include "platform/cabinet/cabinet_types.h"

namespace platform::cabinet {

enum FDIERROR {
    FDIERROR_NONE,
    FDIERROR_CABINET_NOT_FOUND,
    FDIERROR_NOT_A_CABINET,
    FDIERROR_UNKNOWN_CABINET_VERSION,
    FDIERROR_CORRUPT_CABINET,
    FDIERROR_ALLOC_FAIL,
    FDIERROR_BAD_COMPR_TYPE,  // Quantum, LZX or unknown: not built
    FDIERROR_MDI_FAIL,        // compressed data is damaged
    FDIERROR_TARGET_FILE,     // a target file could not be written
    FDIERROR_RESERVE_MISMATCH,
    FDIERROR_WRONG_CABINET,  // the next cabinet does not continue this one
    FDIERROR_USER_ABORT,
    FDIERROR_EOF,
};

// What FDIIsCabinet learns from a cabinet's header.
struct FDICABINETINFO {
    long cbCabinet = 0;
    std::uint16_t cFolders = 0;
    std::uint16_t cFiles = 0;
    std::uint16_t setID = 0;
    std::uint16_t iCabinet = 0;
    bool fReserve = false;
    bool hasprev = false;
    bool hasnext = false;
};
using PFDICABINETINFO = FDICABINETINFO*;

using HFDI = void*;

enum FDINOTIFICATIONTYPE {
    fdintCABINET_INFO,     // psz1 next cabinet, psz2 next disk, psz3 cabinet path; setID, iCabinet
    fdintPARTIAL_FILE,     // psz1 name of a file begun in an earlier cabinet; psz2, psz3 first cabinet and disk
    fdintCOPY_FILE,        // psz1 entry name, cb size, date, time, attribs: return a handle, 0 to skip, -1 to stop
    fdintCLOSE_FILE_INFO,  // psz1 name, hf, date, time, attribs, cb = run after extraction: close hf, return 1
                           // (0 fails the copy with FDIERROR_TARGET_FILE)
    fdintNEXT_CABINET,     // psz1 next cabinet, psz2 its disk, psz3 its path (may be changed), fdie why
    fdintENUMERATE,        // not sent by this library
};

struct FDINOTIFICATION {
    long cb = 0;
    char* psz1 = nullptr;
    char* psz2 = nullptr;
    char* psz3 = nullptr;
    void* pv = nullptr;  // the user value given to FDICopy
    std::intptr_t hf = 0;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    std::uint16_t attribs = 0;
    std::uint16_t setID = 0;
    std::uint16_t iCabinet = 0;
    std::uint16_t iFolder = 0;
    FDIERROR fdie = FDIERROR_NONE;
};
using PFDINOTIFICATION = FDINOTIFICATION*;

// A negative result from the notification callback stops FDICopy with
// FDIERROR_USER_ABORT.
using PFNFDINOTIFY = std::intptr_t (*)(FDINOTIFICATIONTYPE fdint, PFDINOTIFICATION pfdin);
using PFNOPEN = std::intptr_t (*)(char* pszFile, int oflag, int pmode);  // -1 on failure
using PFNREAD = unsigned (*)(std::intptr_t hf, void* pv, unsigned cb);   // (unsigned)-1 on failure
using PFNWRITE = unsigned (*)(std::intptr_t hf, void* pv, unsigned cb);  // (unsigned)-1 on failure
using PFNCLOSE = int (*)(std::intptr_t hf);
using PFNSEEK = long (*)(std::intptr_t hf, long dist, int seektype);  // -1 on failure

// Decryption is not part of the format this library reads; FDICopy accepts
// the slot for the published signature and never calls it.
using PFNFDIDECRYPT = int (*)(void* pfdid);

constexpr int cpuUNKNOWN = -1;
constexpr int cpu80286 = 0;
constexpr int cpu80386 = 1;

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread, PFNWRITE pfnwrite,
               PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, PERF perf);

// True when the open file hf holds a cabinet header this library can read;
// fills pfdici. The handle's position is left anywhere.
bool FDIIsCabinet(HFDI hfdi, std::intptr_t hf, PFDICABINETINFO pfdici);

// Extracts the files of the cabinet pszCabPath + pszCabinet and of the
// cabinets that follow it in its set (each asked for with fdintNEXT_CABINET),
// so one call from the first cabinet unpacks the whole set. Files whose data
// begins in a cabinet before the one given are only announced
// (fdintPARTIAL_FILE). Within a cabinet, files come in the order of their
// data, folder by folder. flags is unused (0).
bool FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin, PFNFDIDECRYPT pfnfdid,
             void* pvUser);

bool FDIDestroy(HFDI hfdi);

}  // namespace platform::cabinet
