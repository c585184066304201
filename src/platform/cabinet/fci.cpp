/*
 * Puts a CabinetWriter behind an opaque handle, which is the address of a Context built in memory
 * from the caller's allocator. Adding and flushing go through Guarded, which turns a null handle
 * into false and has the writer abandon its work when an exception arrives. Reading the cabinet
 * count needs no such guard. Destroying the context hands its block back to the caller's free
 * callback, so the handle must not be used afterwards.
 */
#include "platform/cabinet/fci.h"

#include <new>

#include "platform/cabinet/cabinet_writer.h"

namespace platform::cabinet {

namespace {

// The context block comes from the caller's allocator, like everything the
// Windows library allocates.
struct Context {
    // Kept in the block because FCIDestroy receives nothing but the handle.
    PFNFCIFREE free;
    CabinetWriter writer;
};

CabinetWriter* Writer(HFCI hfci) {
    return hfci ? &static_cast<Context*>(hfci)->writer : nullptr;
}

// Runs a writer call. Running out of memory fails the call; any other
// exception, thrown by a caller's callback, goes back to the caller. Either
// way the writer drops what it had begun, so the context stays usable.
template <typename Call>
bool Guarded(CabinetWriter* writer, Call call) {
    try {
        // A null writer ends the expression before call runs, so the handlers below are reached
        // only with a writer to abandon.
        return writer && call(*writer);
    } catch (const std::bad_alloc&) {
        writer->Abandon(FCIERR_ALLOC_FAIL);
        return false;
    } catch (...) {
        writer->Abandon(FCIERR_USER_ABORT);
        throw;
    }
}

}  // namespace

HFCI FCICreate(PERF perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf, PFNFCIOPEN pfnopen,
               PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose, PFNFCISEEK pfnseek,
               PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, PCCAB pccab, void* pv) {
    // pfnfcifp is not checked here, so its absence does not stop creation; any other missing
    // callback is reported under the out-of-memory code.
    if (!pfna || !pfnf || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek || !pfndelete || !pfnfcigtf ||
        !pccab) {
        RecordError(perf, FCIERR_ALLOC_FAIL);
        return nullptr;
    }
    void* memory = pfna(sizeof(Context));
    if (!memory) {
        RecordError(perf, FCIERR_ALLOC_FAIL);
        return nullptr;
    }
    WriterCallbacks callbacks{pfnfcifp, pfnopen, pfnread, pfnwrite, pfnclose, pfnseek, pfndelete, pfnfcigtf};
    Context* context = nullptr;
    try {
        // If construction throws, no Context exists and the raw block is freed without a
        // destructor call. Once it has succeeded, each failure path below must destroy first and
        // free second.
        context = new (memory) Context{pfnf, CabinetWriter(perf, callbacks, *pccab, pv)};
    } catch (const std::bad_alloc&) {
        pfnf(memory);
        RecordError(perf, FCIERR_ALLOC_FAIL);
        return nullptr;
    }
    bool started = false;
    try {
        started = context->writer.Start();
    } catch (...) {
        context->~Context();
        pfnf(memory);
        throw;
    }
    if (!started) {
        context->~Context();
        pfnf(memory);
        return nullptr;
    }
    return context;
}

bool FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, bool fExecute, PFNFCIGETNEXTCABINET pfnfcignc,
                PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress) {
    return Guarded(Writer(hfci), [&](CabinetWriter& writer) {
        return writer.AddFile(pszSourceFile, pszFileName, fExecute, pfnfcignc, pfnfcis, pfnfcigoi, typeCompress);
    });
}

bool FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis) {
    return Guarded(Writer(hfci), [&](CabinetWriter& writer) { return writer.FlushFolder(pfnfcignc, pfnfcis); });
}

bool FCIFlushCabinet(HFCI hfci, bool fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis) {
    return Guarded(Writer(hfci),
                   [&](CabinetWriter& writer) { return writer.FlushCabinet(fGetNextCab, pfnfcignc, pfnfcis); });
}

int FCICabinetsWritten(HFCI hfci) {
    CabinetWriter* writer = Writer(hfci);
    return writer ? writer->CabinetsWritten() : 0;
}

bool FCIDestroy(HFCI hfci) {
    if (!hfci)
        return false;
    auto* context = static_cast<Context*>(hfci);
    // The pointer lives inside the block, so it is copied out before the destructor ends the
    // object's life.
    PFNFCIFREE free = context->free;
    context->~Context();
    free(context);
    return true;
}

}  // namespace platform::cabinet
