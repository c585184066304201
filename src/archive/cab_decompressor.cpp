#include "archive/cab_decompressor.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "archive/cab_error.h"
#include "archive/cab_file_names.h"
#include "archive/cab_host_path.h"
#include "platform/cabinet/cabinet_directory.h"
#include "platform/cabinet/cabinet_format.h"
#include "platform/cabinet/entry_name.h"
#include "platform/cabinet/host_file_callbacks.h"

namespace archive {

namespace cabinet = platform::cabinet;

namespace {

constexpr int kReadOnly = 0;

// The decompressor whose worker runs on this thread: the library's file
// callbacks carry no user value.
thread_local TCabDecompressor* CabTlsIndex = nullptr;

const char* FdiErrorText(int code) {
    switch (code) {
    case cabinet::FDIERROR_CABINET_NOT_FOUND: return "the cabinet was not found";
    case cabinet::FDIERROR_NOT_A_CABINET: return "the file is not a cabinet";
    case cabinet::FDIERROR_UNKNOWN_CABINET_VERSION: return "the cabinet version is unknown";
    case cabinet::FDIERROR_CORRUPT_CABINET: return "the cabinet is damaged";
    case cabinet::FDIERROR_ALLOC_FAIL: return "out of memory";
    case cabinet::FDIERROR_BAD_COMPR_TYPE: return "the compression type is not supported";
    case cabinet::FDIERROR_MDI_FAIL: return "the compressed data is damaged";
    case cabinet::FDIERROR_TARGET_FILE: return "a target file could not be written";
    case cabinet::FDIERROR_RESERVE_MISMATCH: return "the cabinet's reserved sizes do not match";
    case cabinet::FDIERROR_WRONG_CABINET: return "the next cabinet does not continue this one";
    case cabinet::FDIERROR_EOF: return "the cabinet ends too early";
    default: return "the cabinet library failed";
    }
}

TCabFailureKind FdiFailureKind(int code) {
    switch (code) {
    case cabinet::FDIERROR_CABINET_NOT_FOUND:
    case cabinet::FDIERROR_TARGET_FILE: return TCabFailureKind::FileAccess;
    case cabinet::FDIERROR_ALLOC_FAIL:
    case cabinet::FDIERROR_USER_ABORT: return TCabFailureKind::Other;
    default: return TCabFailureKind::DamagedArchive;
    }
}

}  // namespace

// The library's callbacks; the file ones find their decompressor through the
// thread's slot, the notification one through its record.
struct DecompressorCallbacks {
    static TCabDecompressor& Current() { return *CabTlsIndex; }

    static void* Allocate(std::uint32_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }

    static std::intptr_t Open(char* fileName, int flags, int) {
        auto& self = Current();
        try {
            std::uint16_t mode = 0;
            const int handle = self.stream_->OpenFile(fileName, flags, &mode);
            if (self.OnOpenFile)
                self.Post(WM_CAB_OPENFILE, handle, mode, fileName);
            return handle;
        } catch (const std::exception& failure) {
            self.outcome_.Fail(FailureKindOf(failure), failure.what());
            return -1;
        }
    }

    static unsigned Read(std::intptr_t handle, void* buffer, unsigned count) {
        auto& self = Current();
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        if (!stream)
            return static_cast<unsigned>(-1);
        const std::int64_t done = stream->Read(buffer, count);
        if (self.OnReadFile)
            self.Post(WM_CAB_READFILE, static_cast<int>(handle), static_cast<int>(count), stream->FileName());
        return done < 0 ? static_cast<unsigned>(-1) : static_cast<unsigned>(done);
    }

    static unsigned Write(std::intptr_t handle, void* buffer, unsigned count) {
        auto& self = Current();
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        if (!stream)
            return static_cast<unsigned>(-1);
        const std::int64_t done = stream->Write(buffer, count);
        if (done != static_cast<std::int64_t>(count))
            self.outcome_.Fail(TCabFailureKind::FileAccess,
                               "Could not write " + stream->FileName() + ": " + std::strerror(errno));
        if (self.OnWriteFile)
            self.Post(WM_CAB_WRITEFILE, static_cast<int>(handle), static_cast<int>(count),
                      FileNamePart(stream->FileName()));
        if (self.CountProcessed(count) && self.OnStatusChange)
            self.Post(WM_CAB_STATUS);
        return done < 0 ? static_cast<unsigned>(-1) : static_cast<unsigned>(done);
    }

    static int Close(std::intptr_t handle) {
        auto& self = Current();
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        const std::string fileName = stream ? stream->FileName() : std::string();
        try {
            self.stream_->CloseFile(static_cast<int>(handle));
        } catch (const std::exception& failure) {
            self.outcome_.Fail(TCabFailureKind::Other, failure.what());
            return -1;
        }
        if (self.OnCloseFile)
            self.Post(WM_CAB_CLOSEFILE, static_cast<int>(handle), 0, fileName);
        return 0;
    }

    static long Seek(std::intptr_t handle, long distance, int origin) {
        auto& self = Current();
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        if (!stream)
            return -1;
        const std::int64_t position = stream->Seek(distance, origin);
        if (self.OnSeekFile)
            self.Post(WM_CAB_SEEKFILE, static_cast<int>(handle), static_cast<int>(distance), stream->FileName(),
                      origin);
        return static_cast<long>(position);
    }

    static std::intptr_t Notify(cabinet::FDINOTIFICATIONTYPE type, cabinet::PFDINOTIFICATION record) {
        auto& self = *static_cast<TCabDecompressor*>(record->pv);
        if (self.aborting_)
            return -1;
        switch (type) {
        case cabinet::fdintCOPY_FILE: return CopyFile(self, record);
        case cabinet::fdintCLOSE_FILE_INFO: return CloseFileInfo(self, record);
        case cabinet::fdintNEXT_CABINET: {
            std::string name = std::string(record->psz3 ? record->psz3 : "") + (record->psz1 ? record->psz1 : "");
            if (self.OnSetCabinetName)
                self.OnSetCabinetName(name);
            return 1;
        }
        default: return 1;
        }
    }

    static std::intptr_t CopyFile(TCabDecompressor& self, cabinet::PFDINOTIFICATION record) {
        const std::string entryName = record->psz1 ? record->psz1 : "";
        bool selected = false;
        if (const auto named = self.entriesByName_.find(entryName); named != self.entriesByName_.end())
            for (const TFileData* entry : named->second)
                selected = selected || entry->Selected();
        if (!selected)
            return 0;
        // Names in a cabinet are outside input: one that could leave the
        // target folder is refused, and the run reports it.
        const std::optional<std::string> relative = platform::EntryNameToRelativePath(entryName);
        if (!relative) {
            self.outcome_.Fail(TCabFailureKind::DamagedArchive,
                               "Refused entry name outside the target folder: " + entryName,
                               "entry name \"" + entryName + "\" would leave the target folder");
            return 0;
        }
        std::string target = self.targetDir_ + entryName;
        std::filesystem::path host = self.places_->HostPathOf(*relative);
        std::error_code unknown;
        const bool existed = std::filesystem::is_regular_file(host, unknown);
        try {
            if (self.BeforeCopyFile) {
                const std::string offered = target;
                self.BeforeCopyFile(target, existed);
                if (target != offered)
                    host = CabHostPath(target);
            }
            // The entry goes to a new file that replaces the target only once
            // it is whole: a damaged entry or an abort never costs a good copy.
            return self.stream_->OpenReplacement(target, host);
        } catch (const std::exception& failure) {
            self.outcome_.Fail(FailureKindOf(failure), failure.what());
            return -1;
        }
    }

    static std::intptr_t CloseFileInfo(TCabDecompressor& self, cabinet::PFDINOTIFICATION record) {
        const int handle = static_cast<int>(record->hf);
        TCustomFileStream* stream = self.stream_->FindStream(handle);
        const std::string fileName = stream ? stream->FileName() : std::string();
        // The host keeps no creation time: the entry's time goes to the last
        // write, so a file restored from the archive keeps its date.
        const std::int64_t moment = DosDateTimeToUnixTime(record->date, record->time);
        const struct timespec times[2] = {{moment, 0}, {moment, 0}};
        if (stream)
            ::futimens(handle, times);
        try {
            self.stream_->CommitFile(handle);
        } catch (const std::exception& failure) {
            self.outcome_.Fail(FailureKindOf(failure), failure.what());
            return 0;
        }
        if (self.AfterCopyFile)
            self.Post(WM_CAB_AFTERCOPY, 0, static_cast<std::int32_t>(record->cb), fileName);
        return 1;
    }
};

TFileData::TFileData(TCabDecompressor* owner) : Owner(owner) {
    if (!owner)
        throw ECabError(cab_text::kInvalidEntryParameter);
}

void TFileData::SetSelected(bool value) {
    if (value && !selected_)
        Owner->totalBytes_ += Size;
    if (!value && selected_)
        Owner->totalBytes_ -= Size;
    selected_ = value;
}

TDecompressionThread::TDecompressionThread(TCabDecompressor* decompressor) : decompressor_(decompressor) {
    if (!decompressor)
        throw ECabError(cab_text::kInvalidParameter);
}

TDecompressionThread::~TDecompressionThread() {
    WaitFor();
}

void TDecompressionThread::Execute() {
    CabTlsIndex = decompressor_;
    decompressor_->RunExtraction();
    CabTlsIndex = nullptr;
}

TCabDecompressor::TCabDecompressor(QObject* owner) : TCompressorBase(owner), stream_(std::make_unique<TCabStream>()) {}

TCabDecompressor::~TCabDecompressor() {
    Abort();
    worker_.reset();
    stream_.reset();
    entries_.clear();
}

void TCabDecompressor::Loaded() {
    InstallOwnerHook();
}

void TCabDecompressor::SetCabFileName(const std::string& name) {
    if (!CabFileExists(name))
        throw ECabError(cab_text::kCabFileNotFound);
    ReadFileList(name);
    cabName_ = FileNamePart(name);
    cabFolder_ = FolderPart(name);
}

void TCabDecompressor::ReadFileList(const std::string& fileName) {
    namespace cabinet = platform::cabinet;
    namespace host_files = platform::cabinet::host_files;
    entries_.clear();
    entriesByName_.clear();
    const cabinet::ReaderIo io{host_files::Open, host_files::Read, host_files::Write, host_files::Close,
                               host_files::Seek};
    // A cabinet set is listed whole from its first cabinet, each entry once,
    // where its data begins; the cabinets after the first are found beside it
    // by the names each gives the next.
    const std::string folder = FolderPart(fileName);
    std::string name = fileName;
    cabinet::CabinetDirectory previous;
    std::vector<std::unique_ptr<TFileData>> entries;
    for (bool first = true;; first = false) {
        const std::string which = first ? std::string() : "part \"" + FileNamePart(name) + "\" of the set: ";
        std::string host = CabHostPath(name).string();
        const std::intptr_t handle = io.open(host.data(), cabinet::CRT_O_RDONLY | cabinet::CRT_O_BINARY, 0);
        if (handle == -1)
            throw ECabError(cab_text::kNotAValidCabArchive,
                            which + (first ? "cannot be opened: " : "missing or unreadable: ") + std::strerror(errno));
        cabinet::CabinetDirectory directory;
        cabinet::ReadOutcome outcome = cabinet::ReadCabinetDirectory(io, handle, false, directory).In(which);
        io.close(handle);
        if (!outcome.Failed() && !first)
            outcome = cabinet::CheckNextInSet(previous, directory);
        if (outcome.Failed())
            throw ECabError(cab_text::kNotAValidCabArchive, outcome.Detail());
        for (const cabinet::CabinetDirectory::File& file : directory.files) {
            if (platform::cabinet_format::BegunInPreviousCabinet(file.folderIndex))
                continue;
            auto item = std::make_unique<TFileData>(this);
            item->Size = file.size;
            item->Date = file.date;
            item->Time = file.time;
            item->FileName = file.name;
            entries.push_back(std::move(item));
        }
        if (!directory.HasNext()) {
            entries_ = std::move(entries);
            for (const auto& entry : entries_)
                entriesByName_[entry->FileName].push_back(entry.get());
            return;
        }
        name = folder + directory.nextCabinet;
        previous = std::move(directory);
    }
}

void TCabDecompressor::SetTargetDir(const std::string& folder) {
    if (!CabFolderExists(folder))
        throw ECabError(cab_text::kInvalidPathSpecification);
    targetDir_ = folder;
}

TFileData& TCabDecompressor::Files(int index) const {
    if (index < 0 || index >= FileCount())
        throw ECabError(cab_text::kRangeOutOfBounds);
    return *entries_[static_cast<std::size_t>(index)];
}

void TCabDecompressor::Extract() {
    if (busy_)
        return;
    if (worker_)
        worker_->WaitFor();
    worker_.reset();
    outcome_.Clear();
    StartWorker(std::make_unique<TDecompressionThread>(this));
}

void TCabDecompressor::RunExtraction() {
    if (OnBeginDecompression)
        Post(WM_CAB_BEGINPROCESS);
    try {
        ExtractCabinet();
    } catch (const std::exception& failure) {
        outcome_.Fail(FailureKindOf(failure), failure.what());
    }
    if (context_) {
        cabinet::FDIDestroy(context_);
        context_ = nullptr;
    }
    // Closing removes what was written for an entry that did not complete.
    stream_->CloseAll();
    FinishRun();
}

void TCabDecompressor::ExtractCabinet() {
    // Without a target every entry would land in the working folder.
    if (targetDir_.empty()) {
        outcome_.Fail(TCabFailureKind::Other, cab_text::kInvalidPathSpecification);
        return;
    }
    places_.emplace(targetDir_);
    errorRecord_ = cabinet::ERF{};
    context_ =
        cabinet::FDICreate(DecompressorCallbacks::Allocate, DecompressorCallbacks::Free, DecompressorCallbacks::Open,
                           DecompressorCallbacks::Read, DecompressorCallbacks::Write, DecompressorCallbacks::Close,
                           DecompressorCallbacks::Seek, cabinet::cpuUNKNOWN, &errorRecord_);
    if (!context_) {
        outcome_.Fail(TCabFailureKind::Other, cab_text::kCouldNotCreateFdiContext);
        return;
    }
    const int handle = stream_->OpenFile(cabFolder_ + cabName_, kReadOnly);
    const bool isCabinet = cabinet::FDIIsCabinet(context_, handle, &cabinetInfo_);
    stream_->CloseFile(handle);
    if (!isCabinet) {
        outcome_.Fail(TCabFailureKind::DamagedArchive,
                      std::string(cab_text::kNotAValidCabArchiveOnRun) + ": " + errorRecord_.erfDetail,
                      errorRecord_.erfDetail);
        return;
    }
    const bool copied =
        cabinet::FDICopy(context_, cabName_.data(), cabFolder_.data(), 0, DecompressorCallbacks::Notify, nullptr, this);
    if (!copied && !aborting_) {
        std::string text =
            std::string("Could not extract ") + CabFileName() + ": " + FdiErrorText(errorRecord_.erfOper);
        if (!errorRecord_.erfDetail.empty())
            text += ": " + errorRecord_.erfDetail;
        if (errorRecord_.erfType)
            text += " (" + std::string(std::strerror(errorRecord_.erfType)) + ")";
        outcome_.Fail(FdiFailureKind(errorRecord_.erfOper), text,
                      errorRecord_.erfDetail.empty() ? FdiErrorText(errorRecord_.erfOper) : errorRecord_.erfDetail);
    }
}

void TCabDecompressor::HandleNotification(int number, const TPostInfo& info) {
    if (HandleCommonNotification(number, info))
        return;
    switch (number) {
    case WM_CAB_CLOSEFILE:
        if (OnCloseFile)
            OnCloseFile(info.FileName, info.Handle);
        break;
    case WM_CAB_AFTERCOPY:
        if (AfterCopyFile)
            AfterCopyFile(info.FileName, info.Value != 0);
        break;
    case WM_CAB_ENDPROCESS:
        if (OnEndDecompression)
            OnEndDecompression();
        break;
    case WM_CAB_BEGINPROCESS:
        if (OnBeginDecompression)
            OnBeginDecompression();
        break;
    default: break;
    }
}

}  // namespace archive
