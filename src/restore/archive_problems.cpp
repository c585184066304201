#include "restore/archive_problems.h"

#include <fcntl.h>

#include <QCoreApplication>

#include <algorithm>
#include <string_view>

#include "platform/cabinet/fdi.h"
#include "platform/cabinet/host_file_callbacks.h"

namespace restore {

namespace {

namespace cabinet = platform::cabinet;
namespace host_files = platform::cabinet::host_files;

// The list's handle lies far above any file descriptor, so the write
// callback tells it from the cabinet's own handle.
constexpr std::intptr_t kListHandle = std::intptr_t(1) << 30;
// A backup names a few thousand items at most; a larger list is not one of ours.
constexpr std::size_t kMaxListBytes = 4 * 1024 * 1024;

// The cabinet library's callbacks take no user value: the read in progress.
struct ListRead {
    std::string text;
    bool found = false;
    bool done = false;
};
thread_local ListRead* currentRead = nullptr;

unsigned WriteToList(std::intptr_t handle, void* buffer, unsigned count) {
    if (handle != kListHandle)
        return host_files::Write(handle, buffer, count);
    std::string& text = currentRead->text;
    text.append(static_cast<const char*>(buffer), std::min<std::size_t>(count, kMaxListBytes - text.size()));
    return count;
}

int CloseHandle(std::intptr_t handle) {
    return handle == kListHandle ? 0 : host_files::Close(handle);
}

std::intptr_t Notify(cabinet::FDINOTIFICATIONTYPE type, cabinet::PFDINOTIFICATION notification) {
    ListRead& read = *currentRead;
    switch (type) {
    case cabinet::fdintCOPY_FILE:
        // Once the list is read, nothing after it is of use.
        if (read.done)
            return -1;
        if (std::string_view(notification->psz1) != catalog::kProblemsFileName || read.found)
            return 0;
        read.found = true;
        return kListHandle;
    case cabinet::fdintCLOSE_FILE_INFO: read.done = notification->hf == kListHandle; return 1;
    // The list of a cabinet set may lie in any of its parts.
    case cabinet::fdintNEXT_CABINET: return read.done ? -1 : 1;
    default: return 0;
    }
}

}  // namespace

std::optional<std::vector<catalog::ItemProblem>> ReadArchiveProblems(const std::filesystem::path& cabinetPath) {
    std::error_code absoluteError;
    const std::filesystem::path path = std::filesystem::absolute(cabinetPath, absoluteError);
    cabinet::ERF error;
    cabinet::HFDI context =
        cabinet::FDICreate(host_files::Allocate, host_files::Free, host_files::Open, host_files::Read, WriteToList,
                           CloseHandle, host_files::Seek, cabinet::cpuUNKNOWN, &error);
    if (!context)
        return std::nullopt;
    std::string folder = path.parent_path().string() + "/";
    std::string name = path.filename().string();
    std::string whole = path.string();
    cabinet::FDICABINETINFO info;
    const std::intptr_t handle = host_files::Open(whole.data(), O_RDONLY, 0);
    const bool isCabinet = handle != -1 && cabinet::FDIIsCabinet(context, handle, &info);
    if (handle != -1)
        host_files::Close(handle);
    ListRead read;
    bool copied = false;
    if (isCabinet) {
        currentRead = &read;
        copied = cabinet::FDICopy(context, name.data(), folder.data(), 0, Notify, nullptr, nullptr);
        currentRead = nullptr;
    }
    cabinet::FDIDestroy(context);
    // Stopped on purpose once the list was read.
    if (!isCabinet || (!copied && !read.done))
        return std::nullopt;
    return catalog::ParseProblemList(read.text);
}

std::string IncompleteText(std::size_t problemCount) {
    if (problemCount == 1)
        return QCoreApplication::translate("ArchiveProblems", "Incomplete: 1 item was not saved").toStdString();
    return QCoreApplication::translate("ArchiveProblems", "Incomplete: %1 items were not saved")
        .arg(problemCount)
        .toStdString();
}

}  // namespace restore
