#include "platform/cabinet/fci.h"

#include <new>

#include "platform/cabinet/cabinet_writer.h"

using platform::cabinet::CabinetWriter;
using platform::cabinet::WriterCallbacks;

namespace {

void SetError(PERF perf, FCIERROR code)
{
    if (perf) {
        perf->erfOper = code;
        perf->erfType = 0;
        perf->fError = true;
    }
}

// The context block comes from the caller's allocator, like everything the
// Windows library allocates.
struct Context {
    PFNFCIFREE free;
    CabinetWriter writer;
};

CabinetWriter* Writer(HFCI hfci)
{
    return hfci ? &static_cast<Context*>(hfci)->writer : nullptr;
}

}  // namespace

HFCI FCICreate(PERF perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf, PFNFCIOPEN pfnopen,
               PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose, PFNFCISEEK pfnseek,
               PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, PCCAB pccab, void* pv)
{
    if (!pfna || !pfnf || !pfnopen || !pfnread || !pfnwrite || !pfnclose || !pfnseek || !pfndelete || !pfnfcigtf ||
        !pccab) {
        SetError(perf, FCIERR_ALLOC_FAIL);
        return nullptr;
    }
    void* memory = pfna(sizeof(Context));
    if (!memory) {
        SetError(perf, FCIERR_ALLOC_FAIL);
        return nullptr;
    }
    WriterCallbacks callbacks{pfnfcifp, pfnopen, pfnread, pfnwrite, pfnclose, pfnseek, pfndelete, pfnfcigtf};
    Context* context = nullptr;
    try {
        context = new (memory) Context{pfnf, CabinetWriter(perf, callbacks, *pccab, pv)};
    } catch (const std::bad_alloc&) {
        pfnf(memory);
        SetError(perf, FCIERR_ALLOC_FAIL);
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
                PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi, TCOMP typeCompress)
{
    CabinetWriter* writer = Writer(hfci);
    try {
        return writer && writer->AddFile(pszSourceFile, pszFileName, fExecute, pfnfcignc, pfnfcis, pfnfcigoi,
                                         typeCompress);
    } catch (const std::bad_alloc&) {
        writer->Abandon(FCIERR_ALLOC_FAIL);
        return false;
    } catch (...) {
        writer->Abandon(FCIERR_USER_ABORT);
        throw;
    }
}

bool FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis)
{
    CabinetWriter* writer = Writer(hfci);
    try {
        return writer && writer->FlushFolder(pfnfcignc, pfnfcis);
    } catch (const std::bad_alloc&) {
        writer->Abandon(FCIERR_ALLOC_FAIL);
        return false;
    } catch (...) {
        writer->Abandon(FCIERR_USER_ABORT);
        throw;
    }
}

bool FCIFlushCabinet(HFCI hfci, bool fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis)
{
    CabinetWriter* writer = Writer(hfci);
    try {
        return writer && writer->FlushCabinet(fGetNextCab, pfnfcignc, pfnfcis);
    } catch (const std::bad_alloc&) {
        writer->Abandon(FCIERR_ALLOC_FAIL);
        return false;
    } catch (...) {
        writer->Abandon(FCIERR_USER_ABORT);
        throw;
    }
}

int FCICabinetsWritten(HFCI hfci)
{
    CabinetWriter* writer = Writer(hfci);
    return writer ? writer->CabinetsWritten() : 0;
}

bool FCIDestroy(HFCI hfci)
{
    if (!hfci)
        return false;
    auto* context = static_cast<Context*>(hfci);
    PFNFCIFREE free = context->free;
    context->~Context();
    free(context);
    return true;
}
