/*
 * Packs a list of files into one or more cabinets on a worker thread, driving the FCI interface
 * through callbacks. The owner's thread sets the options and fills the list; Compress then starts
 * a TCompressionThread, whose RunCompression takes the listed files in order, then the last files
 * in a folder of their own, then flushes. The callbacks keep records per handle that hold a piece
 * to its window and notice a source that changed while it was read. Faults gather in outcome_, and
 * a failed or aborted run removes its cabinets before the end is announced.
 */
#include "archive/cab_compressor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <limits>
#include <optional>

#include "archive/cab_error.h"
#include "archive/cab_file_names.h"
#include "archive/cab_host_path.h"
#include "archive/cab_pieces.h"
#include "platform/file_attributes.h"

#include <QCoreApplication>

namespace archive {

namespace cabinet = platform::cabinet;

namespace {

constexpr std::uint32_t kInitialCabinetSize = 50000000;
constexpr std::uint32_t kDirectoryAttribute = 0x10;
constexpr int kTempNameLimit = 260;
constexpr int kFileStatus = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;
constexpr int kCabinetStatus = 2;

// Cuts text to size - 1 bytes and fills the rest with zeros, so the field is always terminated.
// size must be at least 1. Callers for which a cut name would be a wrong name check the length
// first.
void CopyField(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

const char* FciErrorText(int code) {
    switch (code) {
    case cabinet::FCIERR_OPEN_SRC: return "a source file could not be opened";
    case cabinet::FCIERR_READ_SRC: return "a source file could not be read";
    case cabinet::FCIERR_ALLOC_FAIL: return "out of memory";
    case cabinet::FCIERR_TEMP_FILE: return "a temporary file could not be made or written";
    case cabinet::FCIERR_BAD_COMPR_TYPE: return "the compression type is not available";
    case cabinet::FCIERR_CAB_FILE: return "the cabinet file could not be written";
    case cabinet::FCIERR_MCI_FAIL: return "the compressor failed";
    case cabinet::FCIERR_CAB_FORMAT_LIMIT: return "the data does not fit the cabinet format";
    default: return "the cabinet library failed";
    }
}

// Joins the step, the library's reason and, when erfType holds an errno value, the system's words:
// with ENOSPC, "Could not write X: the cabinet file could not be written (No space left on
// device)".
std::string LibraryFailure(const cabinet::ERF& error, const std::string& what) {
    std::string text = std::string("Could not ") + what + ": " + FciErrorText(error.erfOper);
    if (error.erfType)
        text += " (" + std::string(std::strerror(error.erfType)) + ")";
    return text;
}

// Separates trouble with files, which the user may be able to put right, from all other failures
// of the library.
TCabFailureKind LibraryFailureKind(const cabinet::ERF& error) {
    switch (error.erfOper) {
    case cabinet::FCIERR_OPEN_SRC:
    case cabinet::FCIERR_READ_SRC:
    case cabinet::FCIERR_TEMP_FILE:
    case cabinet::FCIERR_CAB_FILE: return TCabFailureKind::FileAccess;
    default: return TCabFailureKind::Other;
    }
}

// Why a source could not be packed, in the words a list of what a backup
// lacks shows.
std::string SourceFaultText(int error) {
    if (error == ENOENT)
        return QCoreApplication::translate("CabCompressor", "was gone before it could be saved").toStdString();
    return QCoreApplication::translate("CabCompressor", "cannot be read: %1")
        .arg(QString::fromLocal8Bit(std::strerror(error)))
        .toStdString();
}

}  // namespace

// The library's callbacks; the user value is the compressor.
struct CompressorCallbacks {
    static TCabCompressor& Of(void* user) { return *static_cast<TCabCompressor*>(user); }

    // Takes what Close compares to see whether a source changed: its size, modification time and
    // change time. The change time also moves when a program sets the modification time back.
    // Times are whole nanoseconds, so 2 s and 5 ns give 2000000005. Empty when the descriptor is
    // bad or cannot be examined.
    static std::optional<TCabCompressor::SourceState> StateOf(int descriptor) {
        struct stat info {};
        if (descriptor < 0 || ::fstat(descriptor, &info) != 0)
            return std::nullopt;
        const auto nanoseconds = [](const timespec& time) {
            return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
        };
        return TCabCompressor::SourceState{static_cast<std::int64_t>(info.st_size), nanoseconds(info.st_mtim),
                                           nanoseconds(info.st_ctim)};
    }

    static void* Allocate(std::uint32_t size) { return std::malloc(size); }
    static void Free(void* block) { std::free(block); }

    // Returning 0 lets the library go on. As in the other callbacks, a notification is posted only
    // when an event is assigned to receive it.
    static int FilePlaced(cabinet::PCCAB, char* fileName, long, bool, void* user) {
        auto& self = Of(user);
        if (self.OnPlaceFile)
            self.Post(WM_CAB_PLACEFILE, 0, 0, fileName);
        return 0;
    }

    // Opens what the library asks for by name: its temporary files and the cabinets. Sources come
    // through GetOpenInfo instead. An exception is turned into -1 here, and its text is kept in
    // outcome_, since the library passes on only numbers.
    static std::intptr_t Open(char* fileName, int flags, int, int* error, void* user) {
        auto& self = Of(user);
        try {
            std::uint16_t mode = 0;
            // A temporary file is handed over as it was made, never reopened by name.
            const std::optional<int> kept =
                self.tempFolder_ ? self.tempFolder_->TakeDescriptor(fileName) : std::nullopt;
            const std::string path = self.WrittenPathOf(fileName, flags);
            const int handle =
                kept ? self.stream_->AdoptFile(fileName, *kept, &mode) : self.stream_->OpenFile(path, flags, &mode);
            // Recorded only once the open has succeeded, for RemoveCabinetsOfThisRun: a path this
            // run could not open is not deleted when it fails. Temporary files belong to
            // tempFolder_ and stay off this list.
            if ((flags & kOpenCreate) && !kept)
                self.cabinetsCreated_.push_back(path);
            if (self.OnOpenFile)
                self.Post(WM_CAB_OPENFILE, handle, mode, fileName);
            return handle;
        } catch (const std::exception& failure) {
            *error = errno;
            self.outcome_.Fail(FailureKindOf(failure), failure.what());
            return -1;
        }
    }

    // Reads for any handle: source, temporary file or cabinet. Three things depend on which it is:
    // a piece's window limits the count, a temporary file gives its room back, and a source's
    // failure is noted for AddOneFile.
    static unsigned Read(std::intptr_t handle, void* buffer, unsigned count, int* error, void* user) {
        auto& self = Of(user);
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        if (!stream)
            return static_cast<unsigned>(-1);
        unsigned wanted = count;
        // Makes a piece look like a whole file. With Offset 100 and Length 50, a read of 64 at
        // file position 130 is cut to 20, and one at 150 gets 0, which the library takes as the
        // end of the file.
        if (const auto window = self.windows_.find(static_cast<int>(handle)); window != self.windows_.end()) {
            const std::int64_t at = stream->Seek(0, kSeekCurrent);
            const std::uint64_t end = window->second.Offset + window->second.Length;
            wanted = at < 0 || static_cast<std::uint64_t>(at) >= end
                         ? 0
                         : static_cast<unsigned>(std::min<std::uint64_t>(count, end - static_cast<std::uint64_t>(at)));
        }
        const std::int64_t done = stream->Read(buffer, wanted);
        if (done != wanted)
            *error = errno;
        if (done > 0 && self.IsTemporary(stream->FileName())) {
            // The packed data is read back once, front to back, as it is
            // copied into the cabinet: its room is given back as it goes, so
            // it never takes the disk twice. A system that cannot do so keeps it.
            const std::int64_t end = stream->Seek(0, kSeekCurrent);
            // The position is now behind the data read, so the hole starts at end - done: after
            // 32768 bytes read up to 65536 it covers 32768 to 65535. The size is kept, so
            // positions in the file stay valid. The result is ignored, as a failure only costs
            // disk space.
            if (end >= done)
                ::fallocate(stream->Handle(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, end - done, done);
        }
        // sources_ holds only handles opened by GetOpenInfo, so a failed read of a temporary file
        // is not blamed on the source. OnSourceRead is called directly on the worker's thread, not
        // posted to the owner.
        if (self.sources_.count(static_cast<int>(handle)) != 0) {
            if (done < 0)
                self.sourceFault_ = SourceFaultText(*error);
            else if (self.OnSourceRead)
                self.OnSourceRead(stream->FileName());
        }
        if (self.OnReadFile)
            self.Post(WM_CAB_READFILE, static_cast<int>(handle), static_cast<int>(count), stream->FileName());
        return done < 0 ? static_cast<unsigned>(-1) : static_cast<unsigned>(done);
    }

    static unsigned Write(std::intptr_t handle, void* buffer, unsigned count, int* error, void* user) {
        auto& self = Of(user);
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        if (!stream)
            return static_cast<unsigned>(-1);
        const std::int64_t done = stream->Write(buffer, count);
        if (done != count)
            *error = errno;
        if (self.OnWriteFile)
            self.Post(WM_CAB_WRITEFILE, static_cast<int>(handle), static_cast<int>(count), stream->FileName());
        return done < 0 ? static_cast<unsigned>(-1) : static_cast<unsigned>(done);
    }

    // The file name and the source's present state are taken before CloseFile, because both come
    // from the open stream. A -1 for a changed source makes the library fail the add, after which
    // AddOneFile decides whether to read again, leave it out or fail.
    static int Close(std::intptr_t handle, int* error, void* user) {
        auto& self = Of(user);
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        // One notification serves three events; HandleNotification tells them apart by the file
        // name.
        if ((self.OnCloseFile || self.OnCloseSourceFile || self.OnCloseCab) && stream)
            self.Post(WM_CAB_CLOSEFILE, static_cast<int>(handle), 0, stream->FileName());
        *error = 0;
        // An entry left behind would limit a later file that got the same handle number.
        self.windows_.erase(static_cast<int>(handle));
        bool changed = false;
        if (const auto source = self.sources_.find(static_cast<int>(handle)); source != self.sources_.end()) {
            const std::optional<TCabCompressor::SourceState> now = StateOf(stream ? stream->Handle() : -1);
            // A state that cannot be read counts as a change. The size for the next attempt is
            // then the one recorded at the open, for want of a newer one.
            changed = !now || *now != source->second;
            if (changed)
                self.changedSize_ = now ? now->Size : source->second.Size;
            self.sources_.erase(source);
        }
        try {
            self.stream_->CloseFile(static_cast<int>(handle));
        } catch (const std::exception& failure) {
            self.outcome_.Fail(TCabFailureKind::Other, failure.what());
            return -1;
        }
        if (changed) {
            // The library takes the file out again: what it read may be torn.
            self.sourceChanged_ = true;
            return -1;
        }
        return 0;
    }

    // For a piece, positions are told relative to its window. With Offset 100 and Length 50, a
    // seek of 0 from the start goes to file position 100 and returns 0, and a seek of 0 from the
    // end goes to 150 and returns 50. A seek from the current position needs no shift on the way
    // in, only on the way out.
    static long Seek(std::intptr_t handle, long distance, int origin, int* error, void* user) {
        auto& self = Of(user);
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        if (!stream)
            return -1;
        std::int64_t position = 0;
        if (const auto window = self.windows_.find(static_cast<int>(handle)); window != self.windows_.end()) {
            const std::int64_t base = static_cast<std::int64_t>(window->second.Offset);
            const std::int64_t end = base + static_cast<std::int64_t>(window->second.Length);
            position = origin == kSeekCurrent ? stream->Seek(distance, kSeekCurrent)
                                              : stream->Seek((origin == kSeekEnd ? end : base) + distance, 0);
            if (position >= 0)
                position -= base;
        } else {
            position = stream->Seek(distance, origin);
        }
        if (position < 0)
            *error = errno;
        if (self.OnSeekFile)
            self.Post(WM_CAB_SEEKFILE, static_cast<int>(handle), static_cast<int>(distance), stream->FileName(),
                      origin);
        return static_cast<long>(position);
    }

    static int Delete(char* fileName, int* error, void* user) {
        auto& self = Of(user);
        std::error_code failure;
        // The temporary folder is asked first, since it keeps track of the files it made; any
        // other name is removed through its host path. OnDeleteFile below is called directly on
        // the worker's thread.
        const bool deleted = (self.tempFolder_ && self.tempFolder_->Remove(fileName)) ||
                             std::filesystem::remove(CabHostPath(fileName), failure);
        if (!deleted)
            *error = failure.value();
        if (self.OnDeleteFile)
            self.OnDeleteFile(fileName);
        return deleted ? 0 : -1;
    }

    static bool GetTempFile(char* buffer, int bufferSize, void* user) {
        auto& self = Of(user);
        if (bufferSize > kTempNameLimit || bufferSize <= 0)
            return false;
        try {
            // Made when the library first needs a temporary file and then kept for the rest of the
            // run; RunCompression drops it at the end.
            if (!self.tempFolder_)
                self.tempFolder_ = std::make_unique<TCabTempFolder>();
            const std::string name = self.tempFolder_->MakeFile();
            // A name cut to fit would not be the file made.
            if (name.size() >= static_cast<std::size_t>(bufferSize)) {
                self.tempFolder_->Remove(name);
                throw EFileStreamError("Cannot create file \"" + name + "\". The name is too long");
            }
            CopyField(buffer, static_cast<std::size_t>(bufferSize), name);
            {
                // The owner's thread reads the prefix while it handles a close notification, so
                // the string is changed only under the mutex.
                std::lock_guard lock(self.tempPrefixMutex_);
                self.tempPrefix_ = self.tempFolder_->FilePrefix();
            }
            if (self.OnGetTempFile)
                self.Post(WM_CAB_TEMPFILE, 0, 0, name);
            return true;
        } catch (const std::exception& failure) {
            self.outcome_.Fail(FailureKindOf(failure), failure.what());
            return false;
        }
    }

    // Names the next cabinet when the present one is full. For a base name "backup" and iCab 2,
    // the proposal is "backup2.cab" beside the first cabinet, on disk "2". Returning false stops
    // the library, with the reason kept in outcome_.
    static bool GetNextCabinet(cabinet::PCCAB parameters, std::uint32_t, void* user) {
        auto& self = Of(user);
        self.spilled_ = true;
        const std::string number = std::to_string(parameters->iCab);
        std::string cabinetName = FolderPart(self.cabFileName_) + self.baseName_ + number + ".cab";
        std::string diskName = number;
        try {
            // Called on the worker's thread. The handler may change both names, which is why the
            // checks come after it.
            if (self.OnGetNextCab)
                self.OnGetNextCab(cabinetName, diskName);
            const std::string folder = FolderPart(cabinetName);
            const std::string file = FileNamePart(cabinetName);
            // Lengths are checked before copying because CopyField would silently cut a name. The
            // limits count the terminating zero, hence >=.
            if (!CabFolderExists(folder) || file.empty() || file.size() >= cabinet::CB_MAX_CABINET_NAME ||
                folder.size() >= cabinet::CB_MAX_CAB_PATH)
                throw ECabError(cab_text::kNotAValidPathname, cabinetName);
            CopyField(parameters->szCab, sizeof parameters->szCab, file);
            CopyField(parameters->szCabPath, sizeof parameters->szCabPath, folder);
            CopyField(parameters->szDisk, sizeof parameters->szDisk, diskName);
        } catch (const std::exception& failure) {
            self.outcome_.Fail(FailureKindOf(failure), failure.what());
            return false;
        }
        return true;
    }

    // The library calls this again and again while it works, which makes it the place where an
    // abort takes hold: -1 stops the call in progress.
    static long Status(unsigned type, std::uint32_t, std::uint32_t count2, void* user) {
        auto& self = Of(user);
        if (self.aborting_)
            return -1;
        // For a finished cabinet, the answer is the size to go on with, and returning count2
        // accepts it as it is.
        const long result = type == kCabinetStatus ? static_cast<long>(count2) : 0;
        if (type == kFileStatus) {
            // Counting stands first in the test, so bytes are counted even when no OnStatusChange
            // is assigned. For this status count2 is the uncompressed size of the block, the same
            // measure as the source sizes in totalBytes_.
            if (self.CountProcessed(count2) && self.OnStatusChange)
                self.Post(WM_CAB_STATUS);
        }
        return result;
    }

    // Opens a source for FCIAddFile and gives its date, time and attributes. It also records the
    // state that Close will compare and, for a piece, the window that Read and Seek will keep to.
    static std::intptr_t GetOpenInfo(char* name, std::uint16_t* date, std::uint16_t* time, std::uint16_t* attributes,
                                     int* error, void* user) {
        auto& self = Of(user);
        // Only AddOneFile adds a file, and name is that file's FullPath.
        const TFileInfo& info = *self.currentInfo_;
        std::intptr_t handle = -1;
        try {
            std::uint16_t mode = 0;
            // The host path found while scanning saves looking up the Windows path again; without
            // one, the name is resolved here.
            handle = info.HostPath.empty() ? self.stream_->OpenFile(name, kOpenBinary, &mode)
                                           : self.stream_->OpenFileAt(name, info.HostPath, &mode);
            if (self.OnOpenFile)
                self.Post(WM_CAB_OPENFILE, static_cast<int>(handle), mode, name);
        } catch (const std::exception& failure) {
            *error = errno;
            // The source's own fault: the one adding it decides whether the run goes on.
            self.sourceFault_ = SourceFaultText(*error);
            self.sourceFailure_ = failure.what();
            self.sourceFailureKind_ = FailureKindOf(failure);
            return -1;
        }
        TCustomFileStream* stream = self.stream_->FindStream(static_cast<int>(handle));
        const std::optional<TCabCompressor::SourceState> state = StateOf(stream ? stream->Handle() : -1);
        // Each piece is opened under a handle of its own, so the state seen at the first, with
        // Offset 0, is remembered for those that follow. Its size is replaced by the one the
        // pieces were cut for: if they were cut for 250 bytes and the file now has 320, the close
        // of the first piece already reports a change.
        if (self.pieceWindow_ && self.pieceWindow_->Offset == 0) {
            self.firstPiece_ = state;
            // Pieces cut for another size would leave out or make up its end.
            if (self.firstPiece_)
                self.firstPiece_->Size = static_cast<std::int64_t>(self.piecedSize_);
        }
        // Each piece must find at its close the file its first piece opened:
        // a change since, even between two pieces, makes them two versions of it.
        if (const std::optional<TCabCompressor::SourceState>& expected = self.pieceWindow_ ? self.firstPiece_ : state)
            self.sources_[static_cast<int>(handle)] = *expected;
        // The library starts reading at once, so the stream must stand at the window's start
        // before the handle is returned.
        if (self.pieceWindow_ && stream && stream->Seek(static_cast<std::int64_t>(self.pieceWindow_->Offset), 0) >= 0)
            self.windows_[static_cast<int>(handle)] = *self.pieceWindow_;
        UnixTimeToDosDateTime(info.SearchRec.Time, *date, *time);
        *attributes = static_cast<std::uint16_t>(info.SearchRec.Attr & 0xFFFF);
        return handle;
    }
};

TCompressionThread::TCompressionThread(TCabCompressor* compressor) : compressor_(compressor) {
    if (!compressor)
        throw ECabError(cab_text::kInvalidParameter);
}

// The wait belongs in this destructor: once it has ended, a thread still inside Execute would be
// using a destroyed part of the object.
TCompressionThread::~TCompressionThread() {
    WaitFor();
}

void TCompressionThread::Execute() {
    compressor_->RunCompression();
}

TCabCompressor::TCabCompressor(QObject* owner) : TCompressorBase(owner) {
    SetUpInitialState();
}

// Abort does nothing once Busy has dropped, but the thread may still be on its last steps, so
// destroying the worker waits for it. Only then may the stream go, which the worker's callbacks
// use.
TCabCompressor::~TCabCompressor() {
    Abort();
    worker_.reset();
    stream_.reset();
}

// Used by the constructor and again by the worker after an abort. The file lists and
// cabParameters_ return to their start values, so files, cabinet name, size and limits must be
// given anew before the next run. The compression settings and the assigned events are left alone.
void TCabCompressor::SetUpInitialState() {
    stream_ = std::make_unique<TCabStream>();
    windows_.clear();
    pieceWindow_.reset();
    sources_.clear();
    lastFiles_.clear();
    fileList_.clear();
    totalBytes_ = 0;
    processedBytes_ = 0;
    lastReported_ = 0;
    aborting_ = false;
    busy_ = false;
    cabParameters_ = cabinet::CCAB{};
    cabParameters_.cb = kInitialCabinetSize;
    cabParameters_.cbFolderThresh = kInitialCabinetSize;
    cabParameters_.fFailOnIncompressible = -1;
    CopyField(cabParameters_.szDisk, sizeof cabParameters_.szDisk, "Disk1");
    CopyField(cabParameters_.szCab, sizeof cabParameters_.szCab, "Test.cab");
    CopyField(cabParameters_.szCabPath, sizeof cabParameters_.szCabPath, "C:\\");
    context_ = nullptr;
}

// Must be called before a run, so that notifications have an owner to go to; throws when there is
// none. It also sets the compression type and levels, so values chosen earlier are overwritten.
void TCabCompressor::Loaded() {
    InstallOwnerHook();
    CompressionType = ctMsZip;
    LzxLevel = 21;
    QuantumLevel = 7;
    QuantumMemory = 21;
}

// Refused during a run, because the worker is walking these lists.
bool TCabCompressor::ClearFiles() {
    if (busy_)
        return false;
    fileList_.clear();
    lastFiles_.clear();
    totalBytes_ = 0;
    processedBytes_ = 0;
    lastReported_ = 0;
    return true;
}

// The library is handed cabParameters_ at the start of a run, so a change during one is ignored.
void TCabCompressor::SetMaxCabSize(std::uint32_t value) {
    if (busy_)
        return;
    cabParameters_.cb = value;
}

void TCabCompressor::SetSetId(std::uint16_t id) {
    if (!busy_)
        cabParameters_.setID = id;
}

void TCabCompressor::SetEntryLimits(unsigned filesPerCabinet, unsigned blocksPerFolder) {
    if (busy_)
        return;
    cabParameters_.cFilesMax = filesPerCabinet;
    cabParameters_.cDataBlocksMax = blocksPerFolder;
}

std::string TCabCompressor::WrittenPathOf(const std::string& fileName, int flags) const {
    // What the library creates, other than its temporary files, are the cabinets.
    return (flags & kOpenCreate) && WriteCabinetAs ? WriteCabinetAs(fileName) : fileName;
}

// All checks come before the first assignment, so a refused name leaves the earlier one in force.
// During a run the call does nothing.
void TCabCompressor::SetCabFileName(const std::string& name) {
    if (busy_)
        return;
    const std::string folder = FolderPart(name);
    if (!CabFolderExists(folder))
        throw ECabError(cab_text::kNotAValidFilename, "no folder " + folder);
    const std::string file = FileNamePart(name);
    if (file.empty() || file.size() >= cabinet::CB_MAX_CABINET_NAME || folder.size() >= cabinet::CB_MAX_CAB_PATH)
        throw ECabError(cab_text::kNotAValidFilename, "the file name is empty or too long");
    cabFileName_ = name;
    // Only the last extension goes: "data.full.cab" gives "data.full", and a second cabinet would
    // be proposed as "data.full2.cab".
    const auto dot = file.rfind('.');
    baseName_ = dot == std::string::npos ? file : file.substr(0, dot);
    CopyField(cabParameters_.szCab, sizeof cabParameters_.szCab, file);
    CopyField(cabParameters_.szCabPath, sizeof cabParameters_.szCabPath, folder);
}

// folder must end with a backslash, because entry names are appended to it directly. Its length
// tells how much of each full path is left out of the name in the cabinet. Returns false, adding
// nothing, during a run.
bool TCabCompressor::AddFiles(const std::string& folder, const std::string& mask, bool recurse, bool execute) {
    if (busy_)
        return false;
    ScanFolder(folder.size(), folder, mask, recurse, execute, nullptr);
    return true;
}

// As above, and also takes a list of files already gathered elsewhere, which go through the same
// mask and OnAddingFile and are then merged with the folder's own files by cabinet name.
bool TCabCompressor::AddFiles(const std::string& folder, const std::string& mask, bool recurse, bool execute,
                              TFileList fromPlace) {
    if (busy_)
        return false;
    ScanFolder(folder.size(), folder, mask, recurse, execute, &fromPlace);
    return true;
}

// Reads one folder, adds its matching files in name order, merges fromPlace when given, then goes
// down into the subfolders, so a folder's own files stand before those below it. A folder that
// cannot be listed adds nothing and raises no error; if listing breaks off, the entries read so
// far are used.
void TCabCompressor::ScanFolder(std::size_t baseLength, const std::string& folder, const std::string& mask,
                                bool recurse, bool execute, TFileList* fromPlace) {
    struct Entry {
        std::string name;
        bool folder;
    };
    std::vector<Entry> entries;
    std::error_code error;
    // An entry's host path is the folder's and its name as listed: looking up
    // every folder of its path again costs many files seconds.
    const std::filesystem::path hostFolder = CabHostPath(folder);
    for (std::filesystem::directory_iterator it(hostFolder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kindError;
        entries.push_back({it->path().filename().string(), it->is_directory(kindError)});
    }
    // A fixed order makes the same folder give the same cabinet on every run.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });

    // Where this folder's files begin; entries from earlier calls lie before it and must keep
    // their places.
    const std::size_t first = fileList_.size();
    for (const Entry& entry : entries) {
        if (entry.folder || !MatchesMask(entry.name, mask))
            continue;
        const std::string fullPath = folder + entry.name;
        const std::filesystem::path hostPath = hostFolder / entry.name;
        struct stat status {};
        // An entry gone since the listing, or a link to nothing, is passed over.
        if (::stat(hostPath.c_str(), &status) != 0)
            continue;
        bool allowAdd = true;
        if (OnAddingFile)
            OnAddingFile(fullPath, entry.name, allowAdd);
        // Refused files leave before totalBytes_ grows, so progress is measured only against what
        // will be packed.
        if (!allowAdd)
            continue;
        TFileInfo info;
        info.SearchRec.Size = static_cast<std::uint64_t>(status.st_size);
        // When the attributes cannot be read, the file counts as a plain archive file. The
        // directory bit is cleared because each entry here is a file.
        info.SearchRec.Attr =
            platform::GetHostFileAttributes(hostPath).value_or(platform::FILE_ATTRIBUTE_ARCHIVE) &
            ~kDirectoryAttribute;
        info.SearchRec.Name = entry.name;
        info.SearchRec.Time = status.st_mtime;
        info.Execute = execute ? 1 : 0;
        info.FullPath = fullPath;
        // With the base "C:\Data\", 8 characters long, "C:\Data\sub\a.txt" becomes "sub\a.txt".
        // The base stays that of the first folder all the way down.
        info.CabName = fullPath.substr(std::min(baseLength, fullPath.size()));
        info.Mask = mask;
        totalBytes_ += info.SearchRec.Size;
        fileList_.push_back(std::move(info));
    }
    if (fromPlace) {
        std::size_t kept = 0;
        for (std::size_t at = 0; at < fromPlace->size(); ++at) {
            TFileInfo& placed = (*fromPlace)[at];
            if (!MatchesMask(placed.CabName, mask))
                continue;
            bool allowAdd = true;
            if (OnAddingFile)
                OnAddingFile(placed.FullPath, placed.CabName, allowAdd);
            if (!allowAdd)
                continue;
            totalBytes_ += placed.SearchRec.Size;
            placed.Execute = execute ? 1 : 0;
            placed.Mask = mask;
            // Accepted entries close up over refused ones within the same array: of entries 0, 1
            // and 2 with 1 refused, entry 2 moves to place 1 and the list is cut to 2. The test
            // avoids moving an entry onto itself.
            if (kept != at)
                (*fromPlace)[kept] = std::move(placed);
            ++kept;
        }
        fromPlace->resize(kept);
        // The folder's own files join the list of those from their place,
        // which, when first, becomes the file list itself: moving a long list
        // over entry by entry holds two arrays of it at once.
        fromPlace->insert(fromPlace->end(), std::make_move_iterator(fileList_.begin() + static_cast<std::ptrdiff_t>(first)),
                          std::make_move_iterator(fileList_.end()));
        // The entries from first on were moved out above; this drops their empty remains before
        // the merged list comes in.
        fileList_.resize(first);
        if (fileList_.empty())
            fileList_ = std::move(*fromPlace);
        else
            fileList_.insert(fileList_.end(), std::make_move_iterator(fromPlace->begin()),
                             std::make_move_iterator(fromPlace->end()));
        // Sorts only what this call added, so files from the place and from the folder stand mixed
        // by name while earlier entries stay put.
        std::sort(fileList_.begin() + static_cast<std::ptrdiff_t>(first), fileList_.end(),
                  [](const TFileInfo& a, const TFileInfo& b) { return a.CabName < b.CabName; });
    }
    if (!recurse)
        return;
    // Subfolders get no fromPlace: its files were all merged above and would otherwise be added
    // again for each folder.
    for (const Entry& entry : entries)
        if (entry.folder)
            ScanFolder(baseLength, folder + entry.name + "\\", mask, recurse, execute, nullptr);
}

// Returns as soon as the worker has started; the result can be read once the run has ended. Does
// nothing while a run is busy.
void TCabCompressor::Compress() {
    if (busy_)
        return;
    // Busy drops shortly before the thread really ends, so the previous worker may still be
    // finishing. It must be gone before the records it used are cleared.
    if (worker_)
        worker_->WaitFor();
    worker_.reset();
    outcome_.Clear();
    windows_.clear();
    sources_.clear();
    skipped_.clear();
    spilled_ = false;
    cabinetsCreated_.clear();
    StartWorker(std::make_unique<TCompressionThread>(this));
}

std::string TCabCompressor::TempPrefix() const {
    std::lock_guard lock(tempPrefixMutex_);
    return tempPrefix_;
}

// An empty prefix would match every name, so before the first temporary file is made nothing
// counts as temporary.
bool TCabCompressor::IsTemporary(const std::string& fileName) const {
    const std::string prefix = TempPrefix();
    return !prefix.empty() && fileName.compare(0, prefix.size(), prefix) == 0;
}

// Quantum takes its level and memory, and LZX its window, in the same word as the type, each
// shifted to its place. Any other value falls back to MSZIP.
cabinet::TCOMP TCabCompressor::CompressionWord() const {
    switch (CompressionType) {
    case ctNone: return cabinet::tcompTYPE_NONE;
    case ctMsZip: return cabinet::tcompTYPE_MSZIP;
    case ctQuantum:
        return static_cast<cabinet::TCOMP>(cabinet::tcompTYPE_QUANTUM |
                                           (QuantumLevel << cabinet::tcompSHIFT_QUANTUM_LEVEL) |
                                           (QuantumMemory << cabinet::tcompSHIFT_QUANTUM_MEM));
    case ctLzx:
        return static_cast<cabinet::TCOMP>(cabinet::tcompTYPE_LZX | (LzxLevel << cabinet::tcompSHIFT_LZX_WINDOW));
    }
    return cabinet::tcompTYPE_MSZIP;
}

// The worker's whole run. The order at the end matters: destroying the context may still close and
// delete temporary files through the callbacks, so the stream and the temporary folder must
// outlive it; cabinets are removed next, and the end is announced last. Exceptions become the
// outcome, as none may leave the thread.
void TCabCompressor::RunCompression() {
    if (OnBeginCompression)
        Post(WM_CAB_BEGINPROCESS);
    try {
        // The last files make an archive of their own: a backup of empty
        // folders is still its index.
        if (!fileList_.empty() || !lastFiles_.empty())
            PackFiles();
    } catch (const std::exception& failure) {
        outcome_.Fail(FailureKindOf(failure), failure.what());
    }
    if (context_) {
        cabinet::FCIDestroy(context_);
        context_ = nullptr;
    }
    tempFolder_.reset();
    // Read once, so both decisions below agree even if an abort is asked for between them.
    const bool aborted = aborting_;
    if (outcome_.Failed() || aborted)
        RemoveCabinetsOfThisRun();
    if (aborted)
        ResetAfterAbort();
    // Nothing may follow this: with Busy down, the owner may already be starting the next run on
    // the same members.
    FinishRun();
}

// Creates the context, adds all files and writes out what is pending. An early return leaves the
// cabinet unfinished; the reason is then in outcome_ or in aborting_, and RunCompression cleans up
// for both.
void TCabCompressor::PackFiles() {
    errorRecord_ = cabinet::ERF{};
    context_ = cabinet::FCICreate(&errorRecord_, CompressorCallbacks::FilePlaced, CompressorCallbacks::Allocate,
                                  CompressorCallbacks::Free, CompressorCallbacks::Open, CompressorCallbacks::Read,
                                  CompressorCallbacks::Write, CompressorCallbacks::Close, CompressorCallbacks::Seek,
                                  CompressorCallbacks::Delete, CompressorCallbacks::GetTempFile, &cabParameters_, this);
    if (!context_)
        throw ECabError(cab_text::kCouldNotCreateContext);
    const cabinet::TCOMP compression = CompressionWord();

    // A file larger than an entry may hold (the format's sizes are 32-bit)
    // goes in as consecutive pieces.
    const std::uint64_t pieceSize = std::max<std::uint32_t>(MaxEntrySize, 1);
    for (const TFileInfo& info : fileList_)
        if (!AddOneFile(info, info.CabName.empty() ? info.SearchRec.Name : info.CabName, compression, pieceSize, true))
            return;
    if (!lastFiles_.empty() && !PackLastFiles(compression))
        return;
    // The library holds back data until a flush, so without this the end of the last cabinet would
    // not be written. An abort also makes it fail, but is not recorded as a failure.
    if (!cabinet::FCIFlushCabinet(context_, false, CompressorCallbacks::GetNextCabinet, CompressorCallbacks::Status)) {
        if (!aborting_)
            outcome_.Fail(LibraryFailureKind(errorRecord_), LibraryFailure(errorRecord_, "write " + cabFileName_));
        return;
    }
    if (cabinet::FCICabinetsWritten(context_) > 1)
        spilled_ = true;
}

// Adds one file, whole or in pieces, and tells whether the run may go on, which is also true for a
// source that was left out. It talks to the callbacks through members: currentInfo_, pieceWindow_
// and piecedSize_ go in; sourceFault_, sourceFailure_, sourceChanged_ and changedSize_ come back.
// The loop repeats only for a source that changed before any of it was in the cabinet, and at most
// until ReadAttempts is reached.
bool TCabCompressor::AddOneFile(const TFileInfo& info, const std::string& cabName, cabinet::TCOMP compression,
                                std::uint64_t pieceSize, bool mayLeaveOut) {
    currentInfo_ = &info;
    // Cut for the size the file was listed with, then for the one it changed to.
    std::uint64_t size = info.SearchRec.Size;
    for (int attempt = 1;; ++attempt) {
        // Rounds up: 250 bytes in pieces of 100 give 3, at offsets 0, 100 and 200 with lengths
        // 100, 100 and 50. A file that fits, an empty one included, is a single entry without a
        // window and keeps its plain name.
        const std::uint64_t pieces = size > pieceSize ? (size + pieceSize - 1) / pieceSize : 1;
        piecedSize_ = size;
        const auto addPiece = [&](std::uint64_t piece) {
            std::string name = cabName;
            if (pieces > 1) {
                const std::uint64_t offset = piece * pieceSize;
                pieceWindow_ = SourceWindow{offset, std::min(pieceSize, size - offset)};
                name = PieceName(cabName, piece + 1, PieceNumberWidth(pieces));
            }
            // Cleared for each piece, so that after the loop they speak only of the piece that
            // failed.
            sourceFault_.clear();
            sourceFailure_.clear();
            sourceChanged_ = false;
            const bool added =
                cabinet::FCIAddFile(context_, const_cast<char*>(info.FullPath.c_str()), name.data(), info.Execute != 0,
                                    CompressorCallbacks::GetNextCabinet, CompressorCallbacks::Status,
                                    CompressorCallbacks::GetOpenInfo, compression);
            // The source is opened inside FCIAddFile, so the window is needed only until it
            // returns; left set, it would cut the next file.
            pieceWindow_.reset();
            return added;
        };
        std::uint64_t piecesIn = 0;
        while (piecesIn < pieces && !aborting_ && addPiece(piecesIn))
            ++piecesIn;
        if (aborting_ || piecesIn == pieces) {
            // info belongs to the caller and may be a local there, so the pointer must not outlast
            // this call.
            currentInfo_ = nullptr;
            return !aborting_;
        }
        // The library takes back only the piece that failed: the file may be
        // read again, or left out, only while none of it is in the cabinet.
        const bool noneIn = piecesIn == 0;
        // A file listed with 250 bytes that has grown to 320 is cut again for 320, so pieces of
        // 100 become 4 instead of 3.
        if (sourceChanged_ && noneIn && attempt < ReadAttempts) {
            size = static_cast<std::uint64_t>(changedSize_);
            continue;
        }
        currentInfo_ = nullptr;
        // Tells trouble with this one file, which the run may survive, from trouble with the
        // library or the cabinet, which it cannot.
        const bool sourceAtFault = sourceChanged_ || !sourceFault_.empty();
        const std::string reason =
            sourceChanged_ ? QCoreApplication::translate("CabCompressor", "kept changing while it was read (%n time(s))",
                                                         nullptr, attempt)
                                 .toStdString()
                           : sourceFault_;
        // Leaving a file out needs all of these: with pieces already in the cabinet, the archive
        // would hold part of a file that the skipped list calls missing.
        if (sourceAtFault && SkipUnreadableSources && mayLeaveOut && noneIn) {
            skipped_.push_back({info.FullPath, cabName, reason});
            return true;
        }
        // The most exact reason wins: the exception from opening the source, then the read fault
        // or the change, and only then the library's own error record.
        if (!sourceFailure_.empty())
            outcome_.Fail(sourceFailureKind_, sourceFailure_);
        else if (sourceAtFault)
            outcome_.Fail(TCabFailureKind::FileAccess, info.FullPath + " " + reason);
        else
            outcome_.Fail(LibraryFailureKind(errorRecord_), LibraryFailure(errorRecord_, "add " + info.FullPath));
        return false;
    }
}

// Packs the closing files after everything else. Flushing the folder first starts a new one, so
// they can later be read without unpacking the files before them.
bool TCabCompressor::PackLastFiles(cabinet::TCOMP compression) {
    // Called on the worker's thread, before the last files are looked at, so a handler can still
    // write them; by now skipped_ holds every source that was left out.
    if (OnBeforeLastFile)
        OnBeforeLastFile();
    if (!cabinet::FCIFlushFolder(context_, CompressorCallbacks::GetNextCabinet, CompressorCallbacks::Status)) {
        if (!aborting_)
            outcome_.Fail(LibraryFailureKind(errorRecord_), LibraryFailure(errorRecord_, "write " + cabFileName_));
        return false;
    }
    for (const auto& [fullPath, cabName] : lastFiles_) {
        struct stat status {};
        // A last file that does not exist is passed over and does not fail the run.
        if (::stat(CabHostPath(fullPath).c_str(), &status) != 0)
            continue;
        TFileInfo last;
        last.FullPath = fullPath;
        last.CabName = cabName;
        last.SearchRec.Size = static_cast<std::uint64_t>(status.st_size);
        last.SearchRec.Attr = platform::FILE_ATTRIBUTE_ARCHIVE;
        last.SearchRec.Time = status.st_mtime;
        // Each goes in whole.
        if (!AddOneFile(last, last.CabName, compression, std::numeric_limits<std::uint64_t>::max(), false))
            return false;
    }
    return true;
}

// Only notes the names; the file need not exist until PackLastFiles looks for it. Ignored during a
// run.
void TCabCompressor::AddLastFile(const std::string& fullPath, const std::string& cabName) {
    if (!busy_)
        lastFiles_.emplace_back(fullPath, cabName);
}

// Streams are closed first, so that no handle still writes to a file being removed. Only paths
// recorded by Open are touched, and a removal that fails is ignored, since the run has already
// ended without a result.
void TCabCompressor::RemoveCabinetsOfThisRun() {
    stream_->CloseAll();
    for (const std::string& name : cabinetsCreated_) {
        std::error_code error;
        std::filesystem::remove(CabHostPath(name), error);
    }
    cabinetsCreated_.clear();
}

// Runs on the worker, after RemoveCabinetsOfThisRun, which still needs the old stream.
void TCabCompressor::ResetAfterAbort() {
    stream_.reset();
    SetUpInitialState();
}

// Runs on the owner's thread, from the event filter. Events are tested again here because a
// handler may have been taken away since the notification was posted.
void TCabCompressor::HandleNotification(int number, const TPostInfo& info) {
    if (HandleCommonNotification(number, info))
        return;
    switch (number) {
    case WM_CAB_CLOSEFILE: {
        if (OnCloseFile)
            OnCloseFile(info.FileName, info.Handle);
        // OnCloseFile is raised for each close. A name equal to cabFileName_ also raises
        // OnCloseCab, and one that is neither that nor a temporary file raises OnCloseSourceFile.
        if (OnCloseSourceFile && info.FileName != cabFileName_ && !IsTemporary(info.FileName))
            OnCloseSourceFile(info.FileName, info.Handle);
        if (OnCloseCab && info.FileName == cabFileName_)
            OnCloseCab(info.FileName, info.Handle);
        break;
    }
    case WM_CAB_TEMPFILE:
        if (OnGetTempFile)
            OnGetTempFile(info.FileName);
        break;
    case WM_CAB_PLACEFILE:
        if (OnPlaceFile)
            OnPlaceFile(info.FileName);
        break;
    case WM_CAB_ENDPROCESS:
        if (OnEndCompression)
            OnEndCompression();
        break;
    case WM_CAB_BEGINPROCESS:
        if (OnBeginCompression)
            OnBeginCompression();
        break;
    default: break;
    }
}

}  // namespace archive
