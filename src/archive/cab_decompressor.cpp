#include "archive/cab_decompressor.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/cab_error.h"
#include "archive/cab_file_names.h"
#include "archive/cab_host_path.h"
#include "platform/cabinet/entry_name.h"

namespace archive {

namespace {

constexpr std::size_t kHeaderSize = 36;
constexpr std::size_t kEntryFixedSize = 16;
constexpr int kCreateReadWrite = kOpenCreate | kOpenReadWrite;

// The decompressor whose worker runs on this thread: the library's file
// callbacks carry no user value.
thread_local TCabDecompressor* CabTlsIndex = nullptr;

std::uint16_t Read16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | (at[1] << 8)); }

std::uint32_t Read32(const unsigned char* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

const char* FdiErrorText(int code) {
    switch (code) {
    case FDIERROR_CABINET_NOT_FOUND: return "the cabinet was not found";
    case FDIERROR_NOT_A_CABINET: return "the file is not a cabinet";
    case FDIERROR_UNKNOWN_CABINET_VERSION: return "the cabinet version is unknown";
    case FDIERROR_CORRUPT_CABINET: return "the cabinet is damaged";
    case FDIERROR_ALLOC_FAIL: return "out of memory";
    case FDIERROR_BAD_COMPR_TYPE: return "the compression type is not supported";
    case FDIERROR_MDI_FAIL: return "the compressed data is damaged";
    case FDIERROR_TARGET_FILE: return "a target file could not be written";
    case FDIERROR_RESERVE_MISMATCH: return "the cabinet's reserved sizes do not match";
    case FDIERROR_WRONG_CABINET: return "the next cabinet does not continue this one";
    case FDIERROR_EOF: return "the cabinet ends too early";
    default: return "the cabinet library failed";
    }
}

// A read-only view of a whole file, released on every path out.
class MappedFile {
public:
    explicit MappedFile(const std::string& hostPath) {
        handle_ = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (handle_ < 0) return;
        struct stat status {};
        if (::fstat(handle_, &status) != 0 || status.st_size <= 0) return;
        size_ = static_cast<std::size_t>(status.st_size);
        void* view = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, handle_, 0);
        if (view == MAP_FAILED) {
            size_ = 0;
            return;
        }
        data_ = static_cast<const unsigned char*>(view);
    }
    ~MappedFile() {
        if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
        if (handle_ >= 0) ::close(handle_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const unsigned char* Data() const { return data_; }
    std::size_t Size() const { return data_ ? size_ : 0; }

private:
    int handle_ = -1;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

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
            if (self.OnOpenFile) self.Post(WM_CAB_OPENFILE, handle, mode, fileName);
            return handle;
        } catch (const std::exception& failure) {
            self.outcome_.Fail(failure.what());
            return -1;
        }
    }

    static unsigned Read(std::intptr_t handle, void* buffer, unsigned count) {
        auto& self = Current();
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        if (!stream) return static_cast<unsigned>(-1);
        const std::int64_t done = stream->Read(buffer, count);
        if (self.OnReadFile) self.Post(WM_CAB_READFILE, static_cast<int>(handle), static_cast<int>(count), stream->FileName());
        return done < 0 ? static_cast<unsigned>(-1) : static_cast<unsigned>(done);
    }

    static unsigned Write(std::intptr_t handle, void* buffer, unsigned count) {
        auto& self = Current();
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        if (!stream) return static_cast<unsigned>(-1);
        const std::int64_t done = stream->Write(buffer, count);
        if (done != static_cast<std::int64_t>(count))
            self.outcome_.Fail("Could not write " + stream->FileName() + ": " + std::strerror(errno));
        if (self.OnWriteFile)
            self.Post(WM_CAB_WRITEFILE, static_cast<int>(handle), static_cast<int>(count), FileNamePart(stream->FileName()));
        if (self.CountProcessed(count) && self.OnStatusChange) self.Post(WM_CAB_STATUS);
        return done < 0 ? static_cast<unsigned>(-1) : static_cast<unsigned>(done);
    }

    static int Close(std::intptr_t handle) {
        auto& self = Current();
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        const std::string fileName = stream ? stream->FileName() : std::string();
        try {
            self.stream_->CloseFile(static_cast<int>(handle));
        } catch (const std::exception& failure) {
            self.outcome_.Fail(failure.what());
            return -1;
        }
        if (self.OnCloseFile) self.Post(WM_CAB_CLOSEFILE, static_cast<int>(handle), 0, fileName);
        return 0;
    }

    static long Seek(std::intptr_t handle, long distance, int origin) {
        auto& self = Current();
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        if (!stream) return -1;
        const std::int64_t position = stream->Seek(distance, origin);
        if (self.OnSeekFile)
            self.Post(WM_CAB_SEEKFILE, static_cast<int>(handle), static_cast<int>(distance), stream->FileName(), origin);
        return static_cast<long>(position);
    }

    static std::intptr_t Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION record) {
        auto& self = *static_cast<TCabDecompressor*>(record->pv);
        if (self.aborting_) return -1;
        switch (type) {
        case fdintCOPY_FILE: return CopyFile(self, record);
        case fdintCLOSE_FILE_INFO: return CloseFileInfo(self, record);
        case fdintNEXT_CABINET: {
            std::string name = std::string(record->psz3 ? record->psz3 : "") + (record->psz1 ? record->psz1 : "");
            if (self.OnSetCabinetName) self.OnSetCabinetName(name);
            return 1;
        }
        default: return 1;
        }
    }

    static std::intptr_t CopyFile(TCabDecompressor& self, PFDINOTIFICATION record) {
        const std::string entryName = record->psz1 ? record->psz1 : "";
        bool selected = false;
        for (const auto& entry : self.entries_)
            if (entry->FileName == entryName && entry->Selected()) selected = true;
        if (!selected) return 0;
        // Names in a cabinet are outside input: one that could leave the
        // target folder is refused, and the run reports it.
        if (!platform::EntryNameToRelativePath(entryName)) {
            self.outcome_.Fail("Refused entry name outside the target folder: " + entryName);
            return 0;
        }
        std::string target = self.targetDir_ + entryName;
        const bool existed = CabFileExists(target);
        EnsureFileFolder(target);
        try {
            if (self.BeforeCopyFile) self.BeforeCopyFile(target, existed);
            const int handle = self.stream_->OpenFile(target, kCreateReadWrite);
            self.unfinishedTarget_ = target;
            return handle;
        } catch (const std::exception& failure) {
            self.outcome_.Fail(failure.what());
            return -1;
        }
    }

    static std::intptr_t CloseFileInfo(TCabDecompressor& self, PFDINOTIFICATION record) {
        const int handle = static_cast<int>(record->hf);
        TCustomFileStream* stream = self.stream_->FindStream(handle);
        const std::string fileName = stream ? stream->FileName() : std::string();
        if (self.AfterCopyFile) self.Post(WM_CAB_AFTERCOPY, 0, static_cast<std::int32_t>(record->cb), fileName);
        try {
            self.stream_->CloseFile(handle);
        } catch (const std::exception& failure) {
            self.outcome_.Fail(failure.what());
            return -1;
        }
        // The host keeps no creation time: the entry's time goes to the last
        // write, so a file restored from the archive keeps its date.
        const std::int64_t moment = DosDateTimeToUnixTime(record->date, record->time);
        const struct timespec times[2] = {{moment, 0}, {moment, 0}};
        ::utimensat(AT_FDCWD, CabHostPath(fileName).c_str(), times, 0);
        self.unfinishedTarget_.clear();
        return 1;
    }
};

TFileData::TFileData(TCabDecompressor* owner) : Owner(owner) {
    if (!owner) throw ECabError("Invalid Parameter");
}

void TFileData::SetSelected(bool value) {
    if (value && !selected_) Owner->totalBytes_ += Size;
    if (!value && selected_) Owner->totalBytes_ -= Size;
    selected_ = value;
}

TDecompressionThread::TDecompressionThread(TCabDecompressor* decompressor) : decompressor_(decompressor) {
    if (!decompressor) throw ECabError("Invalid parameter");
}

void TDecompressionThread::Execute() {
    CabTlsIndex = decompressor_;
    decompressor_->RunExtraction();
    CabTlsIndex = nullptr;
}

TCabDecompressor::TCabDecompressor(QObject* owner)
    : TCompressorBase(owner), stream_(std::make_unique<TCabStream>()) {}

TCabDecompressor::~TCabDecompressor() {
    Abort();
    worker_.reset();
    stream_.reset();
    entries_.clear();
}

void TCabDecompressor::Loaded() { InstallOwnerHook(); }

void TCabDecompressor::SetCabFileName(const std::string& name) {
    if (!CabFileExists(name)) throw ECabError("Cab File not found");
    ReadFileList(name);
    cabName_ = FileNamePart(name);
    cabFolder_ = FolderPart(name);
}

void TCabDecompressor::ReadFileList(const std::string& fileName) {
    entries_.clear();
    MappedFile file(CabHostPath(fileName).string());
    const unsigned char* data = file.Data();
    const std::size_t size = file.Size();
    if (size < 4 || std::memcmp(data, "MSCF", 4) != 0) throw ECabError("Not a Valid Cab Archive");
    // Every length and offset below comes from the file: a header or entry
    // table cut short is not a cabinet we can list.
    if (size < kHeaderSize) throw ECabError("Not a Valid Cab Archive");
    const std::uint16_t count = Read16(data + 28);
    std::size_t offset = Read32(data + 16);
    for (std::uint16_t index = 0; index < count; ++index) {
        if (offset > size || size - offset < kEntryFixedSize + 1) {
            entries_.clear();
            throw ECabError("Not a Valid Cab Archive");
        }
        const unsigned char* entry = data + offset;
        const auto* name = reinterpret_cast<const char*>(entry + kEntryFixedSize);
        const std::size_t room = size - offset - kEntryFixedSize;
        const std::size_t length = strnlen(name, room);
        if (length == room) {
            entries_.clear();
            throw ECabError("Not a Valid Cab Archive");
        }
        auto item = std::make_unique<TFileData>(this);
        item->Size = Read32(entry);
        item->Date = Read16(entry + 10);
        item->Time = Read16(entry + 12);
        item->FileName.assign(name, length);
        entries_.push_back(std::move(item));
        offset += kEntryFixedSize + length + 1;
    }
}

void TCabDecompressor::SetTargetDir(const std::string& folder) {
    if (!CabFolderExists(folder)) throw ECabError("Invalid path specification.");
    targetDir_ = folder;
}

TFileData& TCabDecompressor::Files(int index) const {
    if (index < 0 || index >= FileCount()) throw ECabError("Range Out of Bounds");
    return *entries_[static_cast<std::size_t>(index)];
}

void TCabDecompressor::Extract() {
    if (busy_) return;
    busy_ = true;
    if (worker_) worker_->WaitFor();
    worker_.reset();
    outcome_.Clear();
    worker_ = std::make_unique<TDecompressionThread>(this);
    worker_->Start();
}

void TCabDecompressor::RunExtraction() {
    if (OnBeginDecompression) Post(WM_CAB_BEGINPROCESS);
    try {
        ExtractCabinet();
    } catch (const std::exception& failure) {
        outcome_.Fail(failure.what());
    }
    if (context_) {
        FDIDestroy(context_);
        context_ = nullptr;
    }
    stream_->CloseAll();
    RemoveUnfinishedTarget();
    if (OnEndDecompression) Post(WM_CAB_ENDPROCESS);
    busy_ = false;
}

// A file cut off by damage or an abort holds only part of its entry; leaving
// it would pass a wrong file off as restored.
void TCabDecompressor::RemoveUnfinishedTarget() {
    if (unfinishedTarget_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(CabHostPath(unfinishedTarget_), ignored);
    unfinishedTarget_.clear();
}

void TCabDecompressor::ExtractCabinet() {
    // Without a target every entry would land in the working folder.
    if (targetDir_.empty()) throw ECabError("Invalid path specification.");
    errorRecord_ = ERF{};
    context_ = FDICreate(DecompressorCallbacks::Allocate, DecompressorCallbacks::Free, DecompressorCallbacks::Open,
                         DecompressorCallbacks::Read, DecompressorCallbacks::Write, DecompressorCallbacks::Close,
                         DecompressorCallbacks::Seek, cpuUNKNOWN, &errorRecord_);
    if (!context_) throw ECabError("Could Not Create FDI Context");
    const int handle = stream_->OpenFile(cabFolder_ + cabName_, 0);
    const bool isCabinet = FDIIsCabinet(context_, handle, &cabinetInfo_);
    stream_->CloseFile(handle);
    if (!isCabinet) throw ECabError("Not A Valid Cab Archive");
    const bool copied = FDICopy(context_, cabName_.data(), cabFolder_.data(), 0, DecompressorCallbacks::Notify, nullptr, this);
    if (!copied && !aborting_) {
        std::string text = std::string("Could not extract ") + CabFileName() + ": " + FdiErrorText(errorRecord_.erfOper);
        if (errorRecord_.erfType) text += " (" + std::string(std::strerror(errorRecord_.erfType)) + ")";
        outcome_.Fail(text);
    }
}

void TCabDecompressor::HandleNotification(int number, const TPostInfo& info) {
    if (HandleCommonNotification(number, info)) return;
    switch (number) {
    case WM_CAB_CLOSEFILE:
        if (OnCloseFile) OnCloseFile(info.FileName, info.Handle);
        break;
    case WM_CAB_AFTERCOPY:
        if (AfterCopyFile) AfterCopyFile(info.FileName, info.Value != 0);
        break;
    case WM_CAB_ENDPROCESS:
        if (OnEndDecompression) OnEndDecompression();
        break;
    case WM_CAB_BEGINPROCESS:
        if (OnBeginDecompression) OnBeginDecompression();
        break;
    default:
        break;
    }
}

}  // namespace archive
