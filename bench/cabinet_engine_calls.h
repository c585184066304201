/*
 * Packs a folder by giving its sorted files one by one to an FCI context, and unpacks a cabinet by
 * letting FDI call back for every entry. Both directions get their memory and file access from the
 * host file callbacks; the small functions here answer the engine's remaining questions. In each,
 * the context is created first, used only if that worked, and destroyed even after a failure. The
 * result is a plain bool, and the engine's error record is not passed on.
 */
#pragma once

// Packing a folder into one cabinet and unpacking it again through the
// engine's own calls (FCI, FDI) with plain host files: the engine's work
// alone, as cabextract and gcab do theirs, without the components' durable
// replacement of each file.

#include <cstdio>
#include <filesystem>
#include <string>

#include "cabinet_corpora.h"
#include "platform/cabinet/entry_name.h"
#include "platform/cabinet/fci.h"
#include "platform/cabinet/fdi.h"
#include "platform/cabinet/host_file_callbacks.h"

namespace bench {

namespace cabinet = platform::cabinet;

namespace engine_calls {

namespace hf = platform::cabinet::host_files;

// Refuses a further cabinet, so packing fails rather than spreading over several files.
inline bool NoNextCabinet(cabinet::PCCAB, std::uint32_t, void*) {
    return false;
}
// In FCI's convention -1 aborts, and for a finished cabinet the return value is its size; handing
// back cb2 keeps the size as reported.
inline long Status(unsigned, std::uint32_t, std::uint32_t cb2, void*) {
    return static_cast<long>(cb2);
}

// For an entry to copy, the return value is the handle FDI writes to, and -1 stops the whole
// unpacking. note->pv is the target folder that UnpackWithEngine passed to FDICopy.
inline std::intptr_t Notify(cabinet::FDINOTIFICATIONTYPE type, cabinet::PFDINOTIFICATION note) {
    if (type == cabinet::fdintCOPY_FILE) {
        const auto relative = platform::EntryNameToRelativePath(note->psz1);
        if (!relative)
            return -1;
        const std::filesystem::path target = *static_cast<const std::filesystem::path*>(note->pv) / *relative;
        // An entry may lie in a subfolder that does not exist yet, and opening the file would not
        // create it.
        std::filesystem::create_directories(target.parent_path());
        std::string path = target.string();
        return hf::Open(path.data(), cabinet::CRT_O_WRONLY | cabinet::CRT_O_CREAT | cabinet::CRT_O_TRUNC,
                        cabinet::CRT_S_IWRITE);
    }
    // Closing the written file is the callback's job. Close gives 0 on success while FDI expects
    // nonzero, so the result is turned round.
    if (type == cabinet::fdintCLOSE_FILE_INFO)
        return hf::Close(note->hf) == 0 ? 1 : 0;
    // Zero lets FDI carry on after the notices that need no action.
    return 0;
}

}  // namespace engine_calls

// Packs every file under source, named by its path below source, into one
// MSZIP cabinet.
inline bool PackWithEngine(const std::filesystem::path& source, const std::filesystem::path& cabinet) {
    namespace ec = engine_calls;
    cabinet::CCAB parameters;
    // Both limits are at their maximum, so that neither the cabinet nor its folder is split early
    // by a size threshold.
    parameters.cb = cabinet::CB_MAX_DISK;
    parameters.cbFolderThresh = cabinet::CB_MAX_DISK;
    // FCI joins path and name as they are, hence the slash at the end of szCabPath.
    std::snprintf(parameters.szCab, sizeof parameters.szCab, "%s", cabinet.filename().c_str());
    std::snprintf(parameters.szCabPath, sizeof parameters.szCabPath, "%s/", cabinet.parent_path().c_str());
    cabinet::ERF error;
    cabinet::HFCI context = cabinet::FCICreate(&error, ec::hf::FilePlaced, ec::hf::Allocate, ec::hf::Free, ec::hf::Open,
                                               ec::hf::Read, ec::hf::Write, ec::hf::Close, ec::hf::Seek, ec::hf::Delete,
                                               ec::hf::TemporaryFile, &parameters, nullptr);
    bool ok = context != nullptr;
    for (const std::filesystem::path& file : FilesUnder(source)) {
        std::string path = file.string();
        std::string name = std::filesystem::relative(file, source).string();
        // Cabinets separate folders with backslashes: docs/a.txt is stored as docs\a.txt.
        for (char& c : name)
            if (c == '/')
                c = '\\';
        ok = ok && cabinet::FCIAddFile(context, path.data(), name.data(), false, ec::NoNextCabinet, ec::Status,
                                       ec::hf::OpenInfo, cabinet::tcompTYPE_MSZIP);
    }
    // Flushing completes the cabinet from what was added, so it must follow the last file and come
    // before FCIDestroy.
    ok = ok && cabinet::FCIFlushCabinet(context, false, ec::NoNextCabinet, ec::Status);
    if (context)
        cabinet::FCIDestroy(context);
    return ok;
}

// Unpacks every entry of cabinet into target.
inline bool UnpackWithEngine(const std::filesystem::path& cabinet, const std::filesystem::path& target) {
    namespace ec = engine_calls;
    std::filesystem::create_directories(target);
    cabinet::ERF error;
    cabinet::HFDI context = cabinet::FDICreate(ec::hf::Allocate, ec::hf::Free, ec::hf::Open, ec::hf::Read,
                                               ec::hf::Write, ec::hf::Close, ec::hf::Seek, cabinet::cpuUNKNOWN, &error);
    std::string name = cabinet.filename().string();
    std::string folder = cabinet.parent_path().string() + "/";
    // A copy that is not const, because FDICopy takes the user pointer as void*; it has to live
    // until the call returns.
    std::filesystem::path into = target;
    const bool ok = context && cabinet::FDICopy(context, name.data(), folder.data(), 0, ec::Notify, nullptr, &into);
    if (context)
        cabinet::FDIDestroy(context);
    return ok;
}

}  // namespace bench
