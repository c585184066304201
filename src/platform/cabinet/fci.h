#pragma once

// Writing Microsoft Cabinet files, in the shape of the Windows FCI calls.
//
// FCICreate opens a context; FCIAddFile queues files (their data is
// compressed at once into a spill file obtained from the temporary-file
// callback); FCIFlushCabinet writes the cabinet; FCIDestroy releases the
// context. Every file operation goes through the callbacks, every callback
// gets the user value given to FCICreate. Failures are reported through the
// ERF record and a false result. The library throws nothing itself; an
// exception thrown by a callback passes through unchanged and leaves the
// context failed (later calls fail, FCIDestroy still cleans up).
//
// Memory stays bounded by a few 32 KiB blocks per core whatever the size of
// the files; MSZIP blocks are compressed on all cores and written in order.

#include <cstdint>

#include "platform/cabinet/cabinet_types.h"

namespace platform::cabinet {

enum FCIERROR {
    FCIERR_NONE,
    FCIERR_OPEN_SRC,          // a source file could not be opened
    FCIERR_READ_SRC,          // a source file could not be read
    FCIERR_ALLOC_FAIL,        // out of memory
    FCIERR_TEMP_FILE,         // a temporary file could not be made or written
    FCIERR_BAD_COMPR_TYPE,    // unknown or unbuilt compression (Quantum, LZX)
    FCIERR_CAB_FILE,          // the cabinet file could not be written
    FCIERR_USER_ABORT,        // a callback asked to stop
    FCIERR_MCI_FAIL,          // the compressor failed
    FCIERR_CAB_FORMAT_LIMIT,  // the data does not fit the format's fields
};

// Cabinet parameters: limits and the name of the cabinet to write. The
// library keeps its own copy; the get-next-cabinet callback edits that copy.
struct CCAB {
    std::uint32_t cb = 0;              // largest size of one cabinet file
    std::uint32_t cbFolderThresh = 0;  // start a new folder past this many compressed bytes
    unsigned cbReserveCFHeader = 0;    // reserved bytes in the header (at most 60,000)
    unsigned cbReserveCFFolder = 0;    // reserved bytes per folder entry (at most 255)
    unsigned cbReserveCFData = 0;      // reserved bytes per data block (at most 255)
    int iCab = 0;                      // number of this cabinet in its set
    int iDisk = 0;
    int fFailOnIncompressible = 0;  // not used: incompressible MSZIP blocks are stored, never refused
    std::uint16_t setID = 0;
    char szDisk[CB_MAX_DISK_NAME] = {};
    char szCab[CB_MAX_CABINET_NAME] = {};  // file name of the cabinet
    char szCabPath[CB_MAX_CAB_PATH] = {};  // folder, with its trailing separator
    // Limits below the format's own 65,535, so that a test reaches them with
    // little data; 0 means the format's limit.
    unsigned cFilesMax = 0;       // file entries in one cabinet; past it the next cabinet begins
    unsigned cDataBlocksMax = 0;  // data blocks of one folder, over all its cabinets; past it a folder begins
};
using PCCAB = CCAB*;

using HFCI = void*;

// Types of the status callback.
constexpr unsigned statusFile = 0;     // cb1 = compressed, cb2 = uncompressed size of a block
constexpr unsigned statusFolder = 1;   // cb1 = bytes copied so far, cb2 = total of the folder
constexpr unsigned statusCabinet = 2;  // cb1 = estimated size, cb2 = actual size; return the size to use

// Callbacks. A negative result of the status callback, or a file-placed
// callback returning -1, stops the work with FCIERR_USER_ABORT.
using PFNFCIGETNEXTCABINET = bool (*)(PCCAB pccab, std::uint32_t cbPrevCab, void* pv);
using PFNFCIFILEPLACED = int (*)(PCCAB pccab, char* pszFile, long cbFile, bool fContinuation, void* pv);
using PFNFCIGETOPENINFO = std::intptr_t (*)(char* pszName, std::uint16_t* pdate, std::uint16_t* ptime,
                                            std::uint16_t* pattribs, int* err, void* pv);
using PFNFCISTATUS = long (*)(unsigned typeStatus, std::uint32_t cb1, std::uint32_t cb2, void* pv);
using PFNFCIALLOC = PFNALLOC;
using PFNFCIFREE = PFNFREE;
using PFNFCIOPEN = std::intptr_t (*)(char* pszFile, int oflag, int pmode, int* err, void* pv);
using PFNFCIREAD = unsigned (*)(std::intptr_t hf, void* memory, unsigned cb, int* err, void* pv);
using PFNFCIWRITE = unsigned (*)(std::intptr_t hf, void* memory, unsigned cb, int* err, void* pv);
using PFNFCICLOSE = int (*)(std::intptr_t hf, int* err, void* pv);
using PFNFCISEEK = long (*)(std::intptr_t hf, long dist, int seektype, int* err, void* pv);
using PFNFCIDELETE = int (*)(char* pszFile, int* err, void* pv);
using PFNFCIGETTEMPFILE = bool (*)(char* pszTempName, int cbTempName, void* pv);

// Opens a context that writes the cabinet named by pccab. Returns null (and
// fills perf) when a callback is missing, memory runs out or the spill file
// cannot be made. cb 0 or above CB_MAX_DISK means CB_MAX_DISK;
// cbFolderThresh 0 means no threshold. When a cabinet is full, the
// get-next-cabinet callback receives the parameters with iCab already
// increased and names the next cabinet; a folder then runs on into it. A
// cabinet that holds as many file entries as it may is followed by the next
// in the same way, and a folder that would pass its count of data blocks
// (what readers such as cabextract accept) ends before the file that would
// make it pass.
HFCI FCICreate(PERF perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf, PFNFCIOPEN pfnopen,
               PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose, PFNFCISEEK pfnseek,
               PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, PCCAB pccab, void* pv);

// Adds the file pszSourceFile under the name pszFileName (backslashes
// separate folders). The source is opened through pfnfcigoi, which also
// supplies its DOS date, time and attributes.
bool FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, bool fExecute, PFNFCIGETNEXTCABINET pfnfcignc,
                PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress);

// Ends the current folder; the next file starts a new one.
bool FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);

// Writes out the current cabinet. With fGetNextCab the next cabinet's name
// is asked for now, so this cabinet can name its successor.
bool FCIFlushCabinet(HFCI hfci, bool fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);

// Number of cabinet files this context has completed so far; more than one
// means the data spilled into further cabinets.
int FCICabinetsWritten(HFCI hfci);

// Releases the context, deleting its temporary files; a cabinet not yet
// flushed is dropped.
bool FCIDestroy(HFCI hfci);

}  // namespace platform::cabinet
