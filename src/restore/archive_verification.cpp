/*
 * Checks an archive by unpacking all of it without writing the entries to disk. VerifyArchive
 * decrypts first if the file name calls for it, then runs the cabinet reader, whose callbacks
 * count each entry's bytes in a sink and gather names and texts in a CabinetPass. Afterwards it
 * compares the index with the entries seen. The callbacks reach the pass through a thread-local
 * pointer that is set only while FDICopy runs. Each stage that succeeds adds a line to Checked, so
 * after a fault the list still shows how far the check got.
 */
#include "restore/archive_verification.h"

#include <fcntl.h>

#include <map>
#include <optional>
#include <string_view>

#include "archive/cab_host_path.h"
#include "catalog/archive_names.h"
#include "catalog/backup_index.h"
#include "catalog/item_problems.h"
#include "platform/cabinet/fdi.h"
#include "platform/cabinet/host_file_callbacks.h"
#include "restore/decrypted_archive.h"
#include "restore/index_agreement.h"

namespace restore {

namespace {

namespace host_files = platform::cabinet::host_files;
namespace cabinet = platform::cabinet;

// Entries are "extracted" to sinks that keep only their size, and index.txt's
// text. Sink handles lie far above any file descriptor, so the write callback
// tells them from the cabinet's own handle.
constexpr std::intptr_t kFirstSink = std::intptr_t(1) << 30;

// Lives from the notification that starts an entry to the one that closes it. expected comes from
// the entry's header and written is counted from the data, so the two can be compared at the end.
struct EntrySink {
    std::string name;
    std::uint64_t expected = 0;
    std::uint64_t written = 0;
    std::string text;  // index.txt and problems.txt only
};

// The cabinet library's callbacks take no user value: the pass in progress.
struct CabinetPass {
    std::map<std::intptr_t, EntrySink> open;
    std::intptr_t nextSink = kFirstSink;
    std::vector<std::string> entries;
    std::uint64_t unpackedBytes = 0;
    // Stays unset when the cabinet has no index, which keeps a missing index distinct from an
    // empty one.
    std::optional<std::string> indexText;
    std::string problemsText;
    std::string fault;
    int cabinets = 1;  // of its set
};

bool KeepsText(const std::string& name) {
    return name == catalog::kIndexFileName || name == catalog::kProblemsFileName;
}
thread_local CabinetPass* currentPass = nullptr;

unsigned WriteToSink(std::intptr_t handle, void* buffer, unsigned count) {
    if (handle < kFirstSink)
        return host_files::Write(handle, buffer, count);
    const auto sink = currentPass->open.find(handle);
    // A result other than count tells the cabinet reader that the write failed; a sink reports the
    // full count although most data is dropped.
    if (sink == currentPass->open.end())
        return static_cast<unsigned>(-1);
    sink->second.written += count;
    if (KeepsText(sink->second.name))
        sink->second.text.append(static_cast<const char*>(buffer), count);
    return count;
}

// A sink has nothing to close here; Notify removes it from the map when its entry ends.
int CloseHandle(std::intptr_t handle) {
    return handle < kFirstSink ? host_files::Close(handle) : 0;
}

std::intptr_t Notify(cabinet::FDINOTIFICATIONTYPE type, cabinet::PFDINOTIFICATION notification) {
    CabinetPass& pass = *currentPass;
    switch (type) {
    case cabinet::fdintCOPY_FILE: {
        // Each entry gets a fresh number, 1073741824 first and 1073741825 next, so two entries of
        // the same name still have separate sinks.
        const std::intptr_t handle = pass.nextSink++;
        pass.open[handle] = {notification->psz1, static_cast<std::uint64_t>(notification->cb), 0, {}};
        pass.entries.push_back(notification->psz1);
        return handle;
    }
    case cabinet::fdintCLOSE_FILE_INFO: {
        const auto sink = pass.open.find(notification->hf);
        if (sink == pass.open.end())
            return 0;
        // Catches an entry that ends short or long: with 10 bytes in the header and 7 unpacked,
        // the fault names both numbers. The return value 0 reports the failure to the reader.
        if (sink->second.written != sink->second.expected) {
            pass.fault = "entry \"" + sink->second.name + "\" unpacks to " + std::to_string(sink->second.written) +
                         " bytes, its header says " + std::to_string(sink->second.expected);
            return 0;
        }
        pass.unpackedBytes += sink->second.written;
        // The texts are moved out before the sink is erased, and only after the size has matched,
        // so a text of the wrong length is never parsed.
        if (sink->second.name == catalog::kIndexFileName)
            pass.indexText = std::move(sink->second.text);
        else if (sink->second.name == catalog::kProblemsFileName)
            pass.problemsText = std::move(sink->second.text);
        pass.open.erase(sink);
        return 1;
    }
    case cabinet::fdintNEXT_CABINET:
        // A backup larger than one cabinet is a set: the reader checks that
        // each next cabinet is of the set and numbered in turn.
        ++pass.cabinets;
        return 1;
    // Such an entry cannot be unpacked whole from here, so the pass ends with a fault instead of
    // skipping it.
    case cabinet::fdintPARTIAL_FILE:
        pass.fault = std::string("entry \"") + notification->psz1 + "\" begins in an earlier cabinet";
        return -1;
    default: return 0;
    }
}

// Reads every entry of the cabinet at a host path, data and all; false with
// check.Fault set on the first damage.
bool ReadWholeCabinet(const std::filesystem::path& cabinetPath, CabinetPass& pass, ArchiveCheck& check) {
    std::error_code absoluteError;
    const std::filesystem::path cabinet = std::filesystem::absolute(cabinetPath, absoluteError);
    cabinet::ERF error;
    cabinet::HFDI context =
        cabinet::FDICreate(host_files::Allocate, host_files::Free, host_files::Open, host_files::Read, WriteToSink,
                           CloseHandle, host_files::Seek, cabinet::cpuUNKNOWN, &error);
    if (!context) {
        check.Fault = ArchiveFault::Other("the cabinet reader cannot start");
        return false;
    }
    // The reader takes folder and name separately and puts them together as text, so the folder
    // must end in a slash.
    std::string folder = cabinet.parent_path().string() + "/";
    std::string name = cabinet.filename().string();
    cabinet::FDICABINETINFO info;
    std::string path = cabinet.string();
    // This handle serves only the header check and is closed before the copy, since FDICopy opens
    // the cabinet itself by name.
    const std::intptr_t handle = host_files::Open(path.data(), O_RDONLY, 0);
    const bool isCabinet = handle != -1 && cabinet::FDIIsCabinet(context, handle, &info);
    if (handle != -1)
        host_files::Close(handle);
    bool read = false;
    if (handle == -1) {
        check.Fault = ArchiveFault::FileAccess("the archive cannot be opened");
    } else if (!isCabinet) {
        check.Fault = ArchiveFault::Damaged(error.erfDetail.empty() ? std::string("not a cabinet") : error.erfDetail);
    } else {
        // Noted before any data is read, so this line remains in the report when a later block
        // turns out to be damaged.
        check.Checked.push_back("cabinet header: " + std::to_string(info.cFolders) + " folder(s), " +
                                std::to_string(info.cFiles) + " entries, " + std::to_string(info.cbCabinet) + " bytes");
        currentPass = &pass;
        read = cabinet::FDICopy(context, name.data(), folder.data(), 0, Notify, nullptr, nullptr);
        currentPass = nullptr;
        // A fault set by Notify is kept, as it names the entry; the reader's own detail, or
        // failing that its error number, is used only when there is none.
        if (!read && pass.fault.empty())
            pass.fault = error.erfDetail.empty() ? "error " + std::to_string(error.erfOper) + " of the cabinet reader"
                                                 : error.erfDetail;
        if (!read)
            check.Fault = ArchiveFault::Damaged(pass.fault);
    }
    cabinet::FDIDestroy(context);
    if (read && pass.cabinets > 1)
        check.Checked.push_back("a cabinet set of " + std::to_string(pass.cabinets) +
                                " cabinets, each of the same set and numbered in turn");
    if (read)
        check.Checked.push_back(
            "every data block's checksum and size, and each folder's data covered by its entries: " +
            std::to_string(pass.entries.size()) + " entries, " + std::to_string(pass.unpackedBytes) +
            " bytes unpacked");
    return read;
}

}  // namespace

// The password and the progress callback serve the decryption alone, so a plain cabinet is checked
// without progress reports. Problems is filled only once the whole cabinet has been read; an
// earlier fault returns without it.
ArchiveCheck VerifyArchive(const std::filesystem::path& archivePath, const std::string& password,
                           const archive::ProgressCallback& progress) {
    ArchiveCheck check;
    std::filesystem::path cabinet = archivePath;
    DecryptedArchive plain;
    if (catalog::HasEncryptedExtensionIgnoringCase(archivePath.filename().string())) {
        if (!plain.Decrypt(archivePath, password, progress)) {
            check.Fault = plain.Fault();
            return check;
        }
        cabinet = archive::CabHostPath(plain.Cabinet());
        check.Checked.push_back("encryption: the password opens it and every chunk authenticates");
    }
    CabinetPass pass;
    if (!ReadWholeCabinet(cabinet, pass, check)) {
        check.Fault = plain.InEncryptedNames(check.Fault);
        return check;
    }
    // An empty string means agreement. A disagreement counts as damage even though every block was
    // read, yet the problem list is still parsed, so a caller can get both.
    const std::string disagreement = IndexDisagreement(pass.entries, pass.indexText);
    if (disagreement.empty())
        check.Checked.push_back("index.txt and the cabinet's entries agree");
    else
        check.Fault = ArchiveFault::Damaged(disagreement);
    check.Problems = catalog::ParseProblemList(pass.problemsText);
    return check;
}

}  // namespace restore
