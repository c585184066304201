/*
 * Puts a CabinetReader behind an opaque handle whose block comes from the caller's allocator.
 * Probing and copying recover the reader from the handle, answer false for a null one, and report
 * exhausted memory through the error record given at creation. Copying also abandons the reader's
 * work when an exception interrupts it.
 */
#include "platform/cabinet/fdi.h"

#include <new>

#include "platform/cabinet/cabinet_reader.h"

namespace platform::cabinet {

namespace {

// The context block comes from the caller's allocator, like everything the
// Windows library allocates.
struct Context {
    PFNFREE free;
    PERF errors;
    CabinetReader reader;
};

CabinetReader* Reader(HFDI hfdi) {
    return hfdi ? &static_cast<Context*>(hfdi)->reader : nullptr;
}

bool OutOfMemory(HFDI hfdi) {
    // Called only after the reader has thrown, which a null handle rules out, so hfdi needs no
    // check.
    RecordError(static_cast<Context*>(hfdi)->errors, FDIERROR_ALLOC_FAIL, 0, "out of memory");
    return false;
}

}  // namespace

// The unnamed int is the header's cpuType, which has no effect here.
HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread, PFNWRITE pfnwrite,
               PFNCLOSE pfnclose, PFNSEEK pfnseek, int, PERF perf) {
    if (!pfnalloc || !pfnfree || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek) {
        RecordError(perf, FDIERROR_ALLOC_FAIL);
        return nullptr;
    }
    void* memory = pfnalloc(sizeof(Context));
    if (!memory) {
        RecordError(perf, FDIERROR_ALLOC_FAIL);
        return nullptr;
    }
    try {
        ReaderIo io{pfnopen, pfnread, pfnwrite, pfnclose, pfnseek};
        return new (memory) Context{pfnfree, perf, CabinetReader(io, perf)};
    } catch (const std::bad_alloc&) {
        pfnfree(memory);
        RecordError(perf, FDIERROR_ALLOC_FAIL);
        return nullptr;
    }
}

bool FDIIsCabinet(HFDI hfdi, std::intptr_t hf, PFDICABINETINFO pfdici) {
    CabinetReader* reader = Reader(hfdi);
    try {
        return reader && reader->IsCabinet(hf, pfdici);
    } catch (const std::bad_alloc&) {
        return OutOfMemory(hfdi);
    }
}

bool FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int, PFNFDINOTIFY pfnfdin, PFNFDIDECRYPT, void* pvUser) {
    CabinetReader* reader = Reader(hfdi);
    if (!reader)
        return false;
    try {
        return reader->Copy(pszCabinet, pszCabPath, pfnfdin, pvUser);
    } catch (const std::bad_alloc&) {
        reader->Abandon();
        return OutOfMemory(hfdi);
    } catch (...) {
        // Abandoning must come before the rethrow, the last point where this call still has
        // control; the caller then receives the same exception object.
        reader->Abandon();
        throw;
    }
}

bool FDIDestroy(HFDI hfdi) {
    if (!hfdi)
        return false;
    auto* context = static_cast<Context*>(hfdi);
    // Copied out first, since it is still needed once the destructor has ended the Context.
    PFNFREE free = context->free;
    context->~Context();
    free(context);
    return true;
}

}  // namespace platform::cabinet
