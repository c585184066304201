/*
 * Builds a cabinet set, one cabinet at a time. AddFile gathers file contents into 32 KiB blocks,
 * SubmitBlock passes them on, through the compressor pool for MSZIP, and EmitBlock appends them as
 * data records to a temporary spill file. Folder and file entries stay in memory until
 * WriteCabinet writes them out with the spill's bytes behind them. When a cabinet is full,
 * EmitBlock splits the block and SplitCabinet carries the open folder over. Start has to succeed
 * before files are added. A failure that leaves this state unusable sets broken_, after which
 * AddFile, FlushFolder and FlushCabinet refuse with the first such code.
 */
#include "platform/cabinet/cabinet_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/cabinet/cabinet_format.h"
#include "platform/cabinet/usable_cores.h"

namespace platform::cabinet {

namespace fmt = cabinet_format;

namespace {

// libdeflate's levels for text and for other blocks, measured against
// gcab -cz (zlib 6, each block alone): on text, level 6 comes out 1 to 4%
// larger than gcab and level 7 smaller, at about gcab's processor time per
// byte; program files and other binary data gain far less from level 7's
// deeper search, and level 6 packs them a fifth sooner at nearly the same size.
constexpr MszipCompressorPool::Levels kDeflateLevels = {7, 6};
constexpr std::size_t kBlockSize = fmt::kMaxUncompressedBlock;
constexpr std::size_t kCopyChunk = 1 << 16;
// An entry stores its offset in the folder in 32 bits.
constexpr std::uint64_t kMaxFolderBytes = 0xFFFFFFFFULL;
// Folder, file and block counts are 16-bit fields in the cabinet.
constexpr std::size_t kMaxEntries = 0xFFFF;
// Room kept for the next cabinet's names, which are known only when a
// cabinet is full.
constexpr std::uint64_t kNextNamesRoom = 2 * (fmt::kMaxNameLength + 1);
constexpr int kSeekSet = 0;
constexpr int kSeekEnd = 2;
// What the read and write callbacks return on failure, as an unsigned count.
constexpr unsigned kFailedTransfer = static_cast<unsigned>(-1);

// Stops at the field's size, so a field filled to its last byte without a zero can still be read.
std::string FieldText(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

bool IsAscii(const std::string& text) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass as below 0x80 without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Runs a step when the scope ends, however it ends.
template <typename Step>
class AtScopeEnd {
public:
    // The step runs inside a destructor, so it must not throw: that would end the program. Copying
    // is ruled out so that it runs once.
    explicit AtScopeEnd(Step step) : step_(std::move(step)) {}
    ~AtScopeEnd() { step_(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    Step step_;
};

// Threads beyond the cores the process may use only trade places on them.
unsigned WorkerCount() {
    return std::min(UsableCores(), 8U);
}

}  // namespace

CabinetWriter::CabinetWriter(PERF errors, const WriterCallbacks& callbacks, const CCAB& parameters, void* userValue)
    : errors_(errors), callbacks_(callbacks), parameters_(parameters), userValue_(userValue), block_(kBlockSize) {}

// Nothing is flushed here: what was added since the last written cabinet goes away with the spill,
// so FlushCabinet has to come first. A spill that was not opened (-1) is neither closed nor
// removed.
CabinetWriter::~CabinetWriter() {
    pool_.reset();
    if (spill_ != -1) {
        int error = 0;
        callbacks_.close(spill_, &error, userValue_);
        callbacks_.remove(spillName_.data(), &error, userValue_);
    }
}

// Leaves broken_ as it is: after a refusal through this method alone, later calls are still
// accepted.
bool CabinetWriter::Fail(FCIERROR code, int systemError) {
    RecordError(errors_, code, systemError);
    return false;
}

// brokenCode_ keeps the first cause for later calls to report, while the error record gets the
// code of the present one.
bool CabinetWriter::FailBroken(FCIERROR code, int systemError) {
    if (!broken_) {
        broken_ = true;
        brokenCode_ = code;
    }
    return Fail(code, systemError);
}

// Checks the reserve sizes before anything is created. WriteDataRecord relies on this: its header
// buffer has room for 255 reserve bytes and no more.
bool CabinetWriter::Start() {
    if (parameters_.cbReserveCFHeader > fmt::kMaxHeaderReserve ||
        parameters_.cbReserveCFFolder > fmt::kMaxFolderReserve || parameters_.cbReserveCFData > fmt::kMaxDataReserve)
        return Fail(FCIERR_CAB_FORMAT_LIMIT);
    parameters_.szCab[CB_MAX_CABINET_NAME - 1] = '\0';
    parameters_.szCabPath[CB_MAX_CAB_PATH - 1] = '\0';
    parameters_.szDisk[CB_MAX_DISK_NAME - 1] = '\0';

    char name[CB_MAX_FILENAME] = {};
    if (!callbacks_.temporaryFile(name, sizeof name, userValue_))
        return Fail(FCIERR_TEMP_FILE);
    name[sizeof name - 1] = '\0';
    spillName_ = name;
    int error = 0;
    spill_ = callbacks_.open(spillName_.data(), CRT_O_RDWR | CRT_O_CREAT | CRT_O_TRUNC | CRT_O_BINARY,
                             CRT_S_IREAD | CRT_S_IWRITE, &error, userValue_);
    if (spill_ == -1)
        return Fail(FCIERR_TEMP_FILE, error);
    return true;
}

// A limit of 0 stands for none given; that and too large a limit both become 0x7FFFFFFF.
std::uint32_t CabinetWriter::SizeLimit() const {
    if (parameters_.cb == 0 || parameters_.cb > CB_MAX_DISK)
        return CB_MAX_DISK;
    return parameters_.cb;
}

// A copy, not a view: AskNextCabinet lets the caller overwrite parameters_, while the finished
// cabinet still needs its old name and index.
CabinetWriter::CabinetName CabinetWriter::CurrentName() const {
    return {FieldText(parameters_.szCabPath, CB_MAX_CAB_PATH), FieldText(parameters_.szCab, CB_MAX_CABINET_NAME),
            FieldText(parameters_.szDisk, CB_MAX_DISK_NAME), parameters_.iCab};
}

// The size the cabinet would have if written now, plus 512 bytes kept for the next one's names.
// Without reserves an empty one counts 36 + 512 = 548; a folder and a file called a.txt add 8 and
// 16 + 6, making 570. Data still in block_ or the pool is not included.
std::uint64_t CabinetWriter::EstimatedSize() const {
    std::uint64_t size = fmt::kHeaderSize + kNextNamesRoom;
    if (parameters_.cbReserveCFHeader || parameters_.cbReserveCFFolder || parameters_.cbReserveCFData)
        size += fmt::kReserveFieldsSize + parameters_.cbReserveCFHeader;
    if (hasPrevious_)
        size += previous_.cabinet.size() + 1 + previous_.disk.size() + 1;
    size += folders_.size() * (fmt::kFolderSize + parameters_.cbReserveCFFolder);
    return size + fileEntriesSize_ + spillSize_;
}

// The index goes up before the callback runs, so the caller sees the number of the cabinet it is
// to name. It fills parameters_ in place, hence the terminators set again afterwards. A missing
// callback counts as a refusal.
bool CabinetWriter::AskNextCabinet(std::uint32_t previousSize) {
    ++parameters_.iCab;
    if (!getNext_ || !getNext_(&parameters_, previousSize, userValue_))
        return FailBroken(FCIERR_USER_ABORT);
    parameters_.szCab[CB_MAX_CABINET_NAME - 1] = '\0';
    parameters_.szCabPath[CB_MAX_CAB_PATH - 1] = '\0';
    parameters_.szDisk[CB_MAX_DISK_NAME - 1] = '\0';
    return true;
}

// Adds one file in a fixed order: name the cabinet, make room for an entry, open the source,
// choose a folder, then read. When a failure does not set broken_, the file is not listed and more
// files can be added.
bool CabinetWriter::AddFile(const char* sourceFile, const char* storedName, bool execute, PFNFCIGETNEXTCABINET getNext,
                            PFNFCISTATUS status, PFNFCIGETOPENINFO getOpenInfo, TCOMP compression) {
    if (broken_)
        return Fail(brokenCode_);
    if (!sourceFile || !storedName || !getOpenInfo)
        return Fail(FCIERR_OPEN_SRC);
    getNext_ = getNext;
    status_ = status;

    TCOMP method = compression & tcompMASK_TYPE;
    if (method != tcompTYPE_NONE && method != tcompTYPE_MSZIP)
        return Fail(FCIERR_BAD_COMPR_TYPE);
    std::string name = storedName;
    if (name.empty() || name.size() > fmt::kMaxNameLength)
        return Fail(FCIERR_CAB_FORMAT_LIMIT);
    // FlushCabinet put off asking for a name until a further file really came, so no name is asked
    // for after the last cabinet.
    if (needsName_) {
        if (!AskNextCabinet(lastCabinetSize_))
            return false;
        needsName_ = false;
    }
    // Done before the source is opened, so a failure here has no handle to close.
    if (!MakeRoomForEntry())
        return false;

    std::uint16_t date = (1 << 5) | 1;  // 1 January 1980
    std::uint16_t time = 0;
    std::uint16_t attributes = 0;
    int error = 0;
    std::string source = sourceFile;
    std::intptr_t handle = getOpenInfo(source.data(), &date, &time, &attributes, &error, userValue_);
    if (handle == -1)
        return Fail(FCIERR_OPEN_SRC, error);

    auto closeSource = [&] {
        // A separate variable, so that closing does not overwrite the error about to be reported.
        int closeError = 0;
        callbacks_.close(handle, &closeError, userValue_);
    };
    long end = callbacks_.seek(handle, 0, kSeekEnd, &error, userValue_);
    if (end < 0 || callbacks_.seek(handle, 0, kSeekSet, &error, userValue_) != 0) {
        closeSource();
        return Fail(FCIERR_READ_SRC, error);
    }
    std::uint64_t expectedSize = static_cast<std::uint64_t>(end);
    // Asks whether the file would fit even in a folder of its own. If not, it is refused before
    // any folder is closed for it.
    if (expectedSize > 0xFFFFFFFFULL || !FolderTakes(expectedSize, false)) {
        closeSource();
        return Fail(FCIERR_CAB_FORMAT_LIMIT);
    }

    // Blocks still being compressed count at their full size.
    std::uint64_t folderSize = folderCompressed_ + (folderAdded_ - folderEmitted_);
    // Any one of these gives the file a new folder. For the threshold, 900000 compressed bytes and
    // 120000 still waiting count as 1020000, so a threshold of 1000000 closes the folder.
    if (folderOpen_ && (folderContinued_ || folderCompression_ != method ||
                        (parameters_.cbFolderThresh != 0 && folderSize >= parameters_.cbFolderThresh) ||
                        folderAdded_ + expectedSize > kMaxFolderBytes || !FolderTakes(expectedSize, true))) {
        if (!CloseFolder()) {
            closeSource();
            return false;
        }
    }
    const bool folderNew = !folderOpen_;
    if (!folderOpen_ && !OpenFolder(method)) {
        closeSource();
        return false;
    }
    // The folder has to be open by now, as the mark reads folders_.back(). Cabinets written while
    // making room or closing the old folder are counted before the mark, so they do not look like
    // splits of this file.
    MarkFileStart(folderNew);
    // Cleared on every way out, because EmitBlock updates the mark for as long as there is one.
    const AtScopeEnd stopWatching([this] { fileStart_.reset(); });

    // The entry takes the size found now, so that a cabinet completed while
    // the file is read lists it whole; a file that changes size meanwhile
    // is caught below.
    FileEntry entry;
    entry.size = static_cast<std::uint32_t>(expectedSize);
    entry.folderOffset = static_cast<std::uint32_t>(folderAdded_);
    entry.folderSerial = folderSerial_;
    entry.date = date;
    entry.time = time;
    // Other bits the callback sets are dropped; the run and UTF-8 bits are decided below.
    entry.attributes = attributes & (A_RDONLY | A_HIDDEN | A_SYSTEM | A_ARCH);
    if (execute)
        entry.attributes |= A_EXEC;
    if (!IsAscii(name))
        entry.attributes |= A_NAME_IS_UTF;
    entry.name = name;
    files_.push_back(entry);
    // The record, the name and its zero, just as WriteCabinet lays them out. It sizes its buffer
    // from this sum, so the sum has to follow each change to files_.
    fileEntriesSize_ += fmt::kFileSize + name.size() + 1;

    std::uint64_t total = 0;
    while (true) {
        // Reads in behind the bytes earlier files left in the block, so one block may hold the end
        // of one file and several small ones.
        unsigned got = callbacks_.read(handle, block_.data() + blockFill_,
                                       static_cast<unsigned>(kBlockSize - blockFill_), &error, userValue_);
        // A count larger than what was asked for cannot be right and is treated like a failed
        // read.
        if (got == kFailedTransfer || got > kBlockSize - blockFill_) {
            closeSource();
            return TakeBackFile(error);
        }
        if (got == 0)
            break;
        total += got;
        // The earlier check used the size found by seeking. This one stops a source that yields
        // more than that and would take the folder past 32-bit offsets.
        if (folderAdded_ + total > kMaxFolderBytes) {
            closeSource();
            return FailBroken(FCIERR_CAB_FORMAT_LIMIT);
        }
        blockFill_ += got;
        if (blockFill_ == kBlockSize) {
            // The block goes on, and block_ with it: what came before the file is kept.
            if (!fileStart_->pendingSaved) {
                // Only the first block filled can hold earlier files' bytes; later ones start with
                // this file's own, so one copy is enough.
                pendingBeforeFile_.assign(block_.begin(),
                                          block_.begin() + static_cast<std::ptrdiff_t>(fileStart_->pendingSize));
                fileStart_->pendingSaved = true;
            }
            if (!SubmitBlock()) {
                closeSource();
                return false;
            }
        }
    }
    // The source's close tells whether it stayed as it was while it was read.
    int closeError = 0;
    if (callbacks_.close(handle, &closeError, userValue_) != 0)
        return TakeBackFile(closeError);

    // Raised only once the whole file is read; until then it is the file's starting offset in the
    // folder.
    folderAdded_ += total;
    if (total != expectedSize) {
        // Already written into a completed cabinet with the old size.
        if (cabinetsWritten_ != fileStart_->cabinetsWritten)
            return FailBroken(FCIERR_READ_SRC);
        files_.back().size = static_cast<std::uint32_t>(total);
    }

    if (callbacks_.filePlaced) {
        // The flag says whether a cabinet was completed while this file was read. Blocks waiting
        // in block_ or the pool may still cause a split after this call.
        int placed = callbacks_.filePlaced(&parameters_, name.data(), static_cast<long>(total),
                                           cabinetsWritten_ != fileStart_->cabinetsWritten, userValue_);
        if (placed == -1)
            return FailBroken(FCIERR_USER_ABORT);
    }
    return true;
}

// Remembers the state to go back to if the file cannot be read. handedOn is where the blocks
// already submitted end: with 100000 bytes added and 1696 of them in block_, it is 98304. Some of
// those blocks may still be in the pool, so EmitBlock renews the mark as they arrive.
void CabinetWriter::MarkFileStart(bool folderNew) {
    FileStart& start = fileStart_.emplace();
    start.handedOn = folderAdded_ - blockFill_;
    RecordWrittenBlocks(start);
    start.folderAdded = folderAdded_;
    start.pendingSize = blockFill_;
    start.folderNew = folderNew;
    start.cabinetsWritten = cabinetsWritten_;
}

void CabinetWriter::RecordWrittenBlocks(FileStart& start) const {
    start.spillSize = spillSize_;
    start.blockCount = folders_.back().blockCount;
    start.folderEmitted = folderEmitted_;
    start.folderCompressed = folderCompressed_;
    start.folderBlocks = folderBlocks_;
}

// Undoes a file whose source failed, leaving the folder as it was before it. This works only while
// no cabinet was completed since the file began, for a written cabinet already lists the file.
bool CabinetWriter::TakeBackFile(int systemError) {
    const FileStart& start = *fileStart_;
    if (cabinetsWritten_ != start.cabinetsWritten)
        return FailBroken(FCIERR_READ_SRC, systemError);
    // Blocks still being compressed land in the spill first, the earlier
    // files' as well: the file's own are cut off with the rest.
    if (pool_) {
        auto sink = [this](const unsigned char* data, std::size_t compressedSize, std::size_t uncompressedSize) {
            return EmitBlock(data, compressedSize, uncompressedSize);
        };
        // start refers to the live mark, so the values EmitBlock renews for earlier files' blocks
        // during this drain are the ones restored below.
        if (!pool_->Drain(sink))
            return broken_ ? false : FailBroken(FCIERR_MCI_FAIL);
        // The drain may itself have filled the cabinet, so the test is made again.
        if (cabinetsWritten_ != start.cabinetsWritten)
            return FailBroken(FCIERR_READ_SRC, systemError);
    }
    int error = 0;
    // Later records overwrite the file's from here. Leftover bytes behind them do no harm, since
    // CopySpill stops at spillSize_.
    if (callbacks_.seek(spill_, static_cast<long>(start.spillSize), kSeekSet, &error, userValue_) !=
        static_cast<long>(start.spillSize))
        return FailBroken(FCIERR_TEMP_FILE, error);
    spillSize_ = start.spillSize;
    folders_.back().blockCount = start.blockCount;
    folderAdded_ = start.folderAdded;
    folderEmitted_ = start.folderEmitted;
    folderCompressed_ = start.folderCompressed;
    folderBlocks_ = start.folderBlocks;
    // If no block was filled, the earlier bytes still stand at the start of block_, since reads
    // land behind them; resetting the fill is then enough.
    if (start.pendingSaved)
        std::copy(pendingBeforeFile_.begin(), pendingBeforeFile_.end(), block_.begin());
    blockFill_ = start.pendingSize;
    fileEntriesSize_ -= fmt::kFileSize + files_.back().name.size() + 1;
    files_.pop_back();
    // A folder opened just for this file goes with it, or an empty folder would be left in the
    // cabinet.
    if (start.folderNew) {
        folders_.pop_back();
        folderOpen_ = false;
    }
    return Fail(FCIERR_READ_SRC, systemError);
}

// MakeRoomForEntry and OpenFolder use the same limit for folders as for files.
std::size_t CabinetWriter::FileLimit() const {
    return parameters_.cFilesMax == 0 ? kMaxEntries : std::min<std::size_t>(parameters_.cFilesMax, kMaxEntries);
}

bool CabinetWriter::MakeRoomForEntry() {
    const auto full = [this] { return files_.size() >= FileLimit() || folders_.size() >= FileLimit(); };
    if (!full())
        return true;
    // Ending the folder may already have gone on into a next cabinet.
    if (!CloseFolder())
        return false;
    if (!full())
        return true;
    // The folder is closed by now and nothing is pending, so the next cabinet begins without a
    // continued folder.
    return WriteLinkedToNext(CurrentName());
}

// Tells whether the block records fit a 16-bit count or the caller's lower limit. For 100000 bytes
// in a new folder under the largest cabinet size there are 4 blocks and 1 possible split, 5 in
// all; a limit of 4 refuses the file.
bool CabinetWriter::FolderTakes(std::uint64_t size, bool inOpenFolder) const {
    const std::uint64_t limit = parameters_.cDataBlocksMax == 0
                                    ? kMaxEntries
                                    : std::min<std::uint64_t>(parameters_.cDataBlocksMax, kMaxEntries);
    const std::uint64_t added = inOpenFolder ? folderAdded_ : 0;
    const std::uint64_t emitted = inOpenFolder ? folderEmitted_ : 0;
    const std::uint64_t records = inOpenFolder ? folderBlocks_ : 0;
    // Every block written so far is whole, so the records beyond them are
    // the pieces of blocks split across cabinets; each cabinet the rest
    // still reaches splits one more (half a cabinet is a safe floor for
    // what one holds).
    const std::uint64_t blocks = (added + size + kBlockSize - 1) / kBlockSize;
    // For example, 10 records for 9 whole blocks mean that one block was split.
    const std::uint64_t splitsSoFar = records - emitted / kBlockSize;
    const std::uint64_t splitsToCome = (added + size - emitted) / std::max<std::uint64_t>(SizeLimit() / 2, 1) + 1;
    return blocks + splitsSoFar + splitsToCome <= limit;
}

// Expects the previous folder to be closed, as the block fill and all folder counters start again
// from zero.
bool CabinetWriter::OpenFolder(TCOMP compression) {
    if (folders_.size() >= FileLimit())
        return Fail(FCIERR_CAB_FORMAT_LIMIT);
    // Made for the first MSZIP folder and kept for later ones; a writer that only stores needs no
    // pool.
    if (compression == tcompTYPE_MSZIP && !pool_)
        pool_ = std::make_unique<MszipCompressorPool>(kDeflateLevels, WorkerCount());
    FolderEntry folder;
    folder.spillOffset = spillSize_;
    // Entries refer to their folder by this number, not by its index, because the index changes
    // when the folder goes on into another cabinet.
    folder.serial = ++folderSerial_;
    folder.compression = compression;
    folders_.push_back(folder);
    folderOpen_ = true;
    folderContinued_ = false;
    folderCompression_ = compression;
    folderAdded_ = folderEmitted_ = folderCompressed_ = 0;
    folderBlocks_ = 0;
    blockFill_ = 0;
    return true;
}

// EmitBlock appends records in the order it is called, so the pool has to give blocks back in the
// order they were submitted.
bool CabinetWriter::SubmitBlock() {
    std::size_t size = blockFill_;
    blockFill_ = 0;
    if (folderCompression_ == tcompTYPE_NONE)
        return EmitBlock(block_.data(), size, size);
    auto sink = [this](const unsigned char* data, std::size_t compressedSize, std::size_t uncompressedSize) {
        return EmitBlock(data, compressedSize, uncompressedSize);
    };
    // A false result has two causes: EmitBlock failed and has recorded why, or the pool itself
    // failed, which is reported here. The test of broken_ keeps the first from being overwritten.
    if (!pool_->Submit(block_.data(), size, sink))
        return broken_ ? false : FailBroken(FCIERR_MCI_FAIL);
    return true;
}

// Only here does a block shorter than 32 KiB leave block_, which makes it the folder's last.
// Emitting what is left can fill the cabinet and start the next one, so callers must look at the
// cabinet's state afresh.
bool CabinetWriter::CloseFolder() {
    if (!folderOpen_)
        return true;
    if (blockFill_ > 0 && !SubmitBlock())
        return false;
    if (pool_) {
        auto sink = [this](const unsigned char* data, std::size_t compressedSize, std::size_t uncompressedSize) {
            return EmitBlock(data, compressedSize, uncompressedSize);
        };
        if (!pool_->Drain(sink))
            return broken_ ? false : FailBroken(FCIERR_MCI_FAIL);
    }
    folderOpen_ = false;
    return true;
}

// Appends one record at the spill's current position. An uncompressed size of 0 marks the first
// piece of a split block; the second piece carries the size of the whole.
bool CabinetWriter::WriteDataRecord(const unsigned char* data, std::size_t size, std::size_t uncompressedSize) {
    unsigned char header[fmt::kDataHeaderSize + fmt::kMaxDataReserve] = {};
    auto compressedSize = static_cast<std::uint16_t>(size);
    auto plainSize = static_cast<std::uint16_t>(uncompressedSize);
    fmt::WriteU32(header + fmt::kDataOffsetChecksum, fmt::DataBlockChecksum(data, size, compressedSize, plainSize));
    fmt::WriteU16(header + fmt::kDataOffsetCompressedSize, compressedSize);
    fmt::WriteU16(header + fmt::kDataOffsetUncompressedSize, plainSize);
    int error = 0;
    unsigned headerSize = static_cast<unsigned>(fmt::kDataHeaderSize + parameters_.cbReserveCFData);
    if (callbacks_.write(spill_, header, headerSize, &error, userValue_) != headerSize ||
        (size > 0 && callbacks_.write(spill_, const_cast<unsigned char*>(data), static_cast<unsigned>(size), &error,
                                      userValue_) != size))
        return FailBroken(FCIERR_TEMP_FILE, error);
    // The counts move only after both writes. blockCount belongs to this cabinet's folder entry,
    // folderBlocks_ to the folder across all its cabinets.
    spillSize_ += headerSize + size;
    ++folders_.back().blockCount;
    ++folderBlocks_;
    return true;
}

// Writes a block, splitting it if the cabinet is full. With a limit of 100000, 90000 used and no
// reserve, a block of 20000 gives a first piece of 100000 - 90008 = 9992 bytes, and the other
// 10008 go into the next cabinet.
bool CabinetWriter::EmitBlock(const unsigned char* data, std::size_t size, std::size_t uncompressedSize) {
    if (broken_)
        return false;
    // Room for one more block header is always kept: a folder that goes on
    // into the next cabinet ends this one with the first piece of a block
    // split in two, which is how readers know to follow it.
    std::uint64_t headerSize = fmt::kDataHeaderSize + parameters_.cbReserveCFData;
    std::uint64_t limit = SizeLimit();
    std::size_t written = 0;
    // At 0xFFFE blocks one more record still fits the 16-bit count, and the split piece takes it.
    if (folders_.back().blockCount >= 0xFFFE || EstimatedSize() + headerSize + size + headerSize > limit) {
        std::uint64_t used = EstimatedSize() + headerSize;
        std::uint64_t room = limit > used ? limit - used : 0;
        // At least one byte is held back, so the second piece is not empty.
        std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(room, size - 1));
        if (limit < used || !WriteDataRecord(data, piece, 0))
            return broken_ ? false : FailBroken(FCIERR_CAB_FORMAT_LIMIT);
        if (!SplitCabinet())
            return false;
        written = piece;
        // A block is split once at most: the rest has to fit the new cabinet together with the
        // header kept in reserve.
        if (EstimatedSize() + headerSize + (size - written) + headerSize > limit)
            return FailBroken(FCIERR_CAB_FORMAT_LIMIT);
    }
    if (!WriteDataRecord(data + written, size - written, uncompressedSize))
        return false;
    // Raised after the whole block is written, because SplitCabinet takes this value as the start
    // of the block being split.
    folderEmitted_ += uncompressedSize;
    folderCompressed_ += size;
    // This block came from before the file being added, so it must survive if that file is taken
    // back.
    if (fileStart_ && folderEmitted_ <= fileStart_->handedOn)
        RecordWrittenBlocks(*fileStart_);
    if (status_ && status_(statusFile, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(uncompressedSize),
                           userValue_) < 0)
        return FailBroken(FCIERR_USER_ABORT);
    return true;
}

bool CabinetWriter::SplitCabinet() {
    // The open folder goes on in the next cabinet from the block being
    // split. Every file of it not wholly before that block is listed in
    // both cabinets, marked as continued: readers match the two lists, and
    // take the continued folder to hold nothing else (so the next file
    // added starts a folder of its own).
    std::uint64_t splitPoint = folderEmitted_;
    std::vector<FileEntry> stay;
    std::vector<FileEntry> move;
    std::uint64_t moveSize = 0;
    for (auto& file : files_) {
        // With the split at 65536, a file of 65536 bytes at offset 0 ends there and stays behind,
        // while one of 10000 at 60000 is listed in both.
        if (file.folderSerial == folderSerial_ && file.folderOffset + std::uint64_t{file.size} > splitPoint) {
            FileEntry continued = file;
            file.continuedToNext = true;
            // The old entry keeps its own continuedFromPrevious. A file spanning three cabinets
            // thus has both marks in the middle one, which WriteCabinet turns into 0xFFFF.
            continued.continuedFromPrevious = true;
            continued.continuedToNext = false;
            move.push_back(continued);
        }
        stay.push_back(file);
    }
    for (const auto& file : move)
        moveSize += fmt::kFileSize + file.name.size() + 1;

    // Copied now, because WriteLinkedToNext empties folders_.
    FolderEntry continuedFolder = folders_.back();

    files_ = std::move(stay);
    fileEntriesSize_ = 0;
    for (const auto& file : files_)
        fileEntriesSize_ += fmt::kFileSize + file.name.size() + 1;

    if (!WriteLinkedToNext(CurrentName()))
        return false;
    // The spill starts again from its beginning, so the folder's part in the new cabinet does too.
    // Its serial and compression are kept, and the entries moved over still match it.
    continuedFolder.spillOffset = 0;
    continuedFolder.blockCount = 0;
    folders_.push_back(continuedFolder);
    folderContinued_ = true;
    files_ = std::move(move);
    fileEntriesSize_ = moveSize;
    return true;
}

// Forgets the cabinet just written but not the open folder's running counters, which SplitCabinet
// needs for the part that follows.
void CabinetWriter::ResetCabinet() {
    folders_.clear();
    files_.clear();
    fileEntriesSize_ = 0;
    spillSize_ = 0;
    hasPrevious_ = false;
    previous_ = {};
}

bool CabinetWriter::FlushFolder(PFNFCIGETNEXTCABINET getNext, PFNFCISTATUS status) {
    if (broken_)
        return Fail(brokenCode_);
    // Stored before closing, since the blocks written then may fill the cabinet and call for the
    // next one.
    getNext_ = getNext;
    status_ = status;
    return CloseFolder();
}

bool CabinetWriter::FlushCabinet(bool getNextCabinet, PFNFCIGETNEXTCABINET getNext, PFNFCISTATUS status) {
    if (broken_)
        return Fail(brokenCode_);
    getNext_ = getNext;
    status_ = status;
    if (!CloseFolder())
        return false;
    // After a flush, a cabinet with nothing in it is only written when it is
    // the first: a second flush must not overwrite the cabinet just made.
    if (files_.empty() && folders_.empty() && (cabinetsWritten_ > 0 || needsName_))
        return true;

    CabinetName current = CurrentName();
    // The next cabinet starts a folder of its own: it names this one as its
    // predecessor, and no entry of it claims to go on from it.
    if (getNextCabinet)
        return WriteLinkedToNext(current);
    if (!WriteCabinet(current, nullptr))
        return false;
    // Without getNextCabinet the set ends here: the reset leaves no predecessor, so a cabinet
    // begun by a later AddFile is not linked to this one.
    ResetCabinet();
    needsName_ = true;
    return true;
}

// A header names its successor, so the caller has to name the next cabinet before the current one
// can be written. The size reported leaves out the names not yet known.
bool CabinetWriter::WriteLinkedToNext(const CabinetName& current) {
    std::uint32_t size = static_cast<std::uint32_t>(EstimatedSize() - kNextNamesRoom);
    if (!AskNextCabinet(size))
        return false;
    CabinetName next = CurrentName();
    if (!WriteCabinet(current, &next))
        return false;
    ResetCabinet();
    // Set after ResetCabinet, which clears both.
    hasPrevious_ = true;
    previous_ = current;
    return true;
}

// Lays out header, folder entries and file entries in one buffer, then writes it with the spill
// behind it. Reserve, previous names and next names have to follow the header in this order, as
// the format fixes it.
bool CabinetWriter::WriteCabinet(const CabinetName& name, const CabinetName* next) {
    bool reserve = parameters_.cbReserveCFHeader || parameters_.cbReserveCFFolder || parameters_.cbReserveCFData;
    std::vector<unsigned char> head(fmt::kHeaderSize);
    auto appendText = [&head](const std::string& text) {
        head.insert(head.end(), text.begin(), text.end());
        head.push_back(0);
    };
    if (reserve) {
        std::size_t at = head.size();
        head.resize(at + fmt::kReserveFieldsSize + parameters_.cbReserveCFHeader, 0);
        fmt::WriteU16(head.data() + at + fmt::kReserveOffsetHeader,
                      static_cast<std::uint16_t>(parameters_.cbReserveCFHeader));
        head[at + fmt::kReserveOffsetFolder] = static_cast<unsigned char>(parameters_.cbReserveCFFolder);
        head[at + fmt::kReserveOffsetData] = static_cast<unsigned char>(parameters_.cbReserveCFData);
    }
    if (hasPrevious_) {
        appendText(previous_.cabinet);
        appendText(previous_.disk);
    }
    if (next) {
        appendText(next->cabinet);
        appendText(next->disk);
    }
    std::size_t foldersStart = head.size();
    std::size_t folderRecord = fmt::kFolderSize + parameters_.cbReserveCFFolder;
    std::size_t filesStart = foldersStart + folders_.size() * folderRecord;
    // fileEntriesSize_ must equal what the file loop below writes, or the entries would run past
    // the buffer or leave a gap before the data.
    std::size_t dataStart = filesStart + fileEntriesSize_;
    std::uint64_t cabinetSize = dataStart + spillSize_;
    if (cabinetSize > CB_MAX_DISK)
        return FailBroken(FCIERR_CAB_FORMAT_LIMIT);
    // The last time the buffer grows. Pointers into it are taken only after this, since growing
    // may move it, and the zeros added here serve as the folders' reserve.
    head.resize(dataStart, 0);

    std::uint16_t flags = 0;
    if (hasPrevious_)
        flags |= fmt::kFlagPreviousCabinet;
    if (next)
        flags |= fmt::kFlagNextCabinet;
    if (reserve)
        flags |= fmt::kFlagReservePresent;
    std::copy(fmt::kSignature.begin(), fmt::kSignature.end(), head.begin());
    fmt::WriteU32(head.data() + fmt::kOffsetCabinetSize, static_cast<std::uint32_t>(cabinetSize));
    fmt::WriteU32(head.data() + fmt::kOffsetFilesStart, static_cast<std::uint32_t>(filesStart));
    head[fmt::kOffsetVersionMinor] = fmt::kVersionMinor;
    head[fmt::kOffsetVersionMajor] = fmt::kVersionMajor;
    fmt::WriteU16(head.data() + fmt::kOffsetFolderCount, static_cast<std::uint16_t>(folders_.size()));
    fmt::WriteU16(head.data() + fmt::kOffsetFileCount, static_cast<std::uint16_t>(files_.size()));
    fmt::WriteU16(head.data() + fmt::kOffsetFlags, flags);
    fmt::WriteU16(head.data() + fmt::kOffsetSetId, parameters_.setID);
    // Taken from the name, not from parameters_, which may already describe the next cabinet.
    fmt::WriteU16(head.data() + fmt::kOffsetCabinetIndex, static_cast<std::uint16_t>(name.index));

    unsigned char* folderOut = head.data() + foldersStart;
    for (const auto& folder : folders_) {
        // Spill offsets are shifted by the size of all that goes before the data. With two
        // folders, one five-letter name and no extras, that is 36 + 16 + 22 = 74, so a folder at
        // 1000 in the spill starts at 1074.
        fmt::WriteU32(folderOut + fmt::kFolderOffsetDataStart,
                      static_cast<std::uint32_t>(dataStart + folder.spillOffset));
        fmt::WriteU16(folderOut + fmt::kFolderOffsetBlockCount, static_cast<std::uint16_t>(folder.blockCount));
        fmt::WriteU16(folderOut + fmt::kFolderOffsetCompression, folder.compression);
        folderOut += folderRecord;
    }
    unsigned char* fileOut = head.data() + filesStart;
    for (const auto& file : files_) {
        std::uint16_t folderIndex = 0;
        if (file.continuedFromPrevious && file.continuedToNext)
            folderIndex = fmt::kContinuedPreviousAndNext;
        else if (file.continuedFromPrevious)
            folderIndex = fmt::kContinuedFromPrevious;
        else if (file.continuedToNext)
            folderIndex = fmt::kContinuedToNext;
        else
            for (std::size_t i = 0; i < folders_.size(); ++i)
                if (folders_[i].serial == file.folderSerial)
                    folderIndex = static_cast<std::uint16_t>(i);
        fmt::WriteU32(fileOut + fmt::kFileOffsetSize, file.size);
        fmt::WriteU32(fileOut + fmt::kFileOffsetFolderStart, file.folderOffset);
        fmt::WriteU16(fileOut + fmt::kFileOffsetFolderIndex, folderIndex);
        fmt::WriteU16(fileOut + fmt::kFileOffsetDate, file.date);
        fmt::WriteU16(fileOut + fmt::kFileOffsetTime, file.time);
        fmt::WriteU16(fileOut + fmt::kFileOffsetAttributes, file.attributes);
        std::memcpy(fileOut + fmt::kFileSize, file.name.c_str(), file.name.size() + 1);
        fileOut += fmt::kFileSize + file.name.size() + 1;
    }

    // Asked before the file is created, so a caller that stops here leaves no cabinet behind.
    if (status_ && status_(statusCabinet, static_cast<std::uint32_t>(cabinetSize),
                           static_cast<std::uint32_t>(cabinetSize), userValue_) < 0)
        return FailBroken(FCIERR_USER_ABORT);

    std::string path = name.path + name.cabinet;
    int error = 0;
    std::intptr_t cabinet = callbacks_.open(path.data(), CRT_O_RDWR | CRT_O_CREAT | CRT_O_TRUNC | CRT_O_BINARY,
                                            CRT_S_IREAD | CRT_S_IWRITE, &error, userValue_);
    if (cabinet == -1)
        return FailBroken(FCIERR_CAB_FILE, error);
    bool ok =
        callbacks_.write(cabinet, head.data(), static_cast<unsigned>(head.size()), &error, userValue_) == head.size() &&
        CopySpill(cabinet);
    int closeError = 0;
    // The close stands first in the condition, so it runs after a failed write too.
    ok = callbacks_.close(cabinet, &closeError, userValue_) == 0 && ok;
    if (!ok) {
        // Never leave a cabinet that looks whole but is not.
        callbacks_.remove(path.data(), &closeError, userValue_);
        // If the caller stopped the copy, CopySpill has recorded that, and it is not replaced by a
        // file error.
        return broken_ ? false : FailBroken(FCIERR_CAB_FILE, error);
    }
    // AddFile compares this count with its mark to see whether a cabinet was completed in the
    // meantime.
    ++cabinetsWritten_;
    lastCabinetSize_ = static_cast<std::uint32_t>(cabinetSize);
    return true;
}

// Copies the data records behind the head in pieces of 64 KiB; 150000 bytes go as 65536, 65536 and
// 18928. A failed transfer only returns false, and WriteCabinet gives it its code.
bool CabinetWriter::CopySpill(std::intptr_t cabinet) {
    int error = 0;
    if (spillSize_ == 0)
        return true;
    if (callbacks_.seek(spill_, 0, kSeekSet, &error, userValue_) != 0)
        return false;
    std::vector<unsigned char> chunk(kCopyChunk);
    std::uint64_t copied = 0;
    while (copied < spillSize_) {
        unsigned want = static_cast<unsigned>(std::min<std::uint64_t>(kCopyChunk, spillSize_ - copied));
        // A short read or write counts as failure and is not tried again.
        if (callbacks_.read(spill_, chunk.data(), want, &error, userValue_) != want ||
            callbacks_.write(cabinet, chunk.data(), want, &error, userValue_) != want)
            return false;
        copied += want;
        if (status_ && status_(statusFolder, static_cast<std::uint32_t>(copied), static_cast<std::uint32_t>(spillSize_),
                               userValue_) < 0)
            return FailBroken(FCIERR_USER_ABORT);
    }
    // The spill is reused for the next cabinet from its start.
    return callbacks_.seek(spill_, 0, kSeekSet, &error, userValue_) == 0;
}

}  // namespace platform::cabinet
