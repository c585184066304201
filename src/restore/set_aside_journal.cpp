/*
 * Keeps the list of swaps in a text file, one line per swap with tab-separated fields. The
 * constructor loads the file into records_ and sets lines it cannot parse apart in unreadable_;
 * Record and Forget edit a copy of the list, pass it to Save and then take it over. Save rewrites
 * the whole file from the list it is given plus the unreadable lines. ParseRecord and RecordLine
 * must agree on the order of the fields, and no path may hold a separator.
 */
#include "restore/set_aside_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "platform/wine_prefix.h"
#include "restore/restore_host_files.h"

namespace restore {

namespace {

constexpr char kSeparator = '\t';
constexpr const char* kFolderWord = "folder";
constexpr const char* kFileWord = "file";
constexpr const char* kCompleteWord = "complete";
constexpr const char* kUnfinishedWord = "unfinished";
constexpr std::size_t kFixedFields = 6;  // form, state, component, target, built, aside

std::runtime_error JournalError(const std::filesystem::path& file, const std::string& what) {
    return std::runtime_error("Cannot keep the list of what the restore sets aside in \"" + file.string() +
                              "\": " + what);
}

// write may take only part of the text, so the loop goes on from what was written. A signal before
// anything was written is retried; a count of zero is a failure, which keeps the loop from running
// forever.
bool WriteAll(int descriptor, const std::string& text) {
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t count = ::write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += static_cast<std::size_t>(count);
    }
    return true;
}

// Empty fields are kept, so "a", tab, tab, "b" gives three fields. ParseRecord needs this because
// Aside is empty for a file swap and the fields after it must not shift.
std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab = line.find(kSeparator); tab != std::string::npos; tab = line.find(kSeparator, start)) {
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// Returns nothing for a line that is not a full record, and the constructor then keeps that line
// as text instead of dropping it.
std::optional<SwapRecord> ParseRecord(const std::string& line) {
    const std::vector<std::string> fields = SplitFields(line);
    if (fields.size() < kFixedFields)
        return std::nullopt;
    SwapRecord record;
    if (fields[0] == kFolderWord)
        record.Form = SwapForm::Folder;
    else if (fields[0] == kFileWord)
        record.Form = SwapForm::File;
    else
        return std::nullopt;
    if (fields[1] != kCompleteWord && fields[1] != kUnfinishedWord)
        return std::nullopt;
    record.Complete = fields[1] == kCompleteWord;
    record.Component = fields[2];
    record.Target = fields[3];
    record.Built = fields[4];
    record.Aside = fields[5];
    // Whatever follows the six fixed fields is a carry: a line of eight fields has two, a line of
    // six has none.
    for (std::size_t field = kFixedFields; field < fields.size(); ++field)
        record.Carries.emplace_back(fields[field]);
    // Aside is not tested here, since it may be empty.
    if (!record.Target.is_absolute() || !record.Built.is_absolute())
        return std::nullopt;
    return record;
}

// The inverse of ParseRecord. It does no escaping, so Record has to refuse or clean separators
// before a record gets this far.
std::string RecordLine(const SwapRecord& record) {
    std::string line = std::string(record.Form == SwapForm::Folder ? kFolderWord : kFileWord) + kSeparator +
                       (record.Complete ? kCompleteWord : kUnfinishedWord) + kSeparator + record.Component +
                       kSeparator + record.Target.string() + kSeparator + record.Built.string() + kSeparator +
                       record.Aside.string();
    for (const std::filesystem::path& carry : record.Carries)
        line += kSeparator + carry.string();
    return line + '\n';
}

bool Listable(const std::filesystem::path& path) {
    return path.string().find_first_of("\t\r\n") == std::string::npos;
}

// A component's name comes from outside (an identity's user name): it is
// only told, so a tab or line break in it becomes a blank.
std::string ListableName(std::string name) {
    for (char& c : name)
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
    return name;
}

}  // namespace

SetAsideJournal::SetAsideJournal(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream stream(file_, std::ios::binary);
    if (!stream) {
        // A file that does not exist is an empty list. One that exists but did not open, or whose
        // absence cannot be confirmed, is an error, because a later Save would replace it.
        if (::access(file_.c_str(), F_OK) == 0 || errno != ENOENT)
            throw JournalError(file_, "it cannot be read");
        return;
    }
    std::string line;
    while (std::getline(stream, line)) {
        if (line.empty())
            continue;
        if (const auto record = ParseRecord(line))
            records_.push_back(*record);
        else
            unreadable_.push_back(line);
    }
    // getline stops in the same way at the end of the file and on a read error; only bad() tells
    // them apart, and a list cut short must not be taken for the whole one.
    if (stream.bad())
        throw JournalError(file_, "it cannot be read");
}

void SetAsideJournal::Record(const SwapRecord& record) {
    for (const std::filesystem::path& path : {record.Target, record.Built, record.Aside})
        if (!Listable(path))
            throw JournalError(file_, "the path \"" + path.string() + "\" holds a tab or a line break");
    for (const std::filesystem::path& carry : record.Carries)
        if (!Listable(carry))
            throw JournalError(file_, "the path \"" + carry.string() + "\" holds a tab or a line break");
    SwapRecord listed = record;
    listed.Component = ListableName(record.Component);
    std::vector<SwapRecord> records = records_;
    // Built is the key of a record. Recording a swap again once its copy is complete therefore
    // replaces the first entry, which moves to the end of the list.
    std::erase_if(records, [&](const SwapRecord& other) { return other.Built == record.Built; });
    records.push_back(std::move(listed));
    // Save comes before the assignment: if it throws, records_ still holds the earlier list.
    Save(records);
    records_ = std::move(records);
}

void SetAsideJournal::Forget(const std::filesystem::path& built) {
    std::vector<SwapRecord> records = records_;
    std::erase_if(records, [&](const SwapRecord& record) { return record.Built == built; });
    if (records.size() == records_.size())
        return;
    try {
        Save(records);
    } catch (const std::runtime_error&) {
        // The record stays on the disk; the next replay finds its swap done
        // and drops it.
    }
    // Done even when Save failed, so the next successful Save leaves this record out of the file
    // as well.
    records_ = std::move(records);
}

void SetAsideJournal::Save(const std::vector<SwapRecord>& records) const {
    // Unreadable lines keep the file alive even when no records are left, so they are not lost
    // with the last swap.
    if (records.empty() && unreadable_.empty()) {
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
            throw JournalError(file_, std::strerror(errno));
        SyncFolder(file_.parent_path());
        return;
    }
    std::string text;
    for (const SwapRecord& record : records)
        text += RecordLine(record);
    for (const std::string& line : unreadable_)
        text += line + '\n';
    std::filesystem::path temporary = file_;
    temporary += ".new";
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw JournalError(file_, std::strerror(errno));
    // The text is synced before the rename; otherwise a crash could leave the final name on a file
    // whose contents never reached the disk.
    const bool written = WriteAll(descriptor, text) && ::fsync(descriptor) == 0;
    // Saved at once, because close may overwrite errno.
    const int error = errno;
    // close comes first so that it runs whether or not the write succeeded, while the rename is
    // reached only after a complete write and a clean close. The reason is read before unlink,
    // which could change errno too.
    if (::close(descriptor) != 0 || !written || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        const std::string reason = std::strerror(written ? errno : error);
        ::unlink(temporary.c_str());
        throw JournalError(file_, reason);
    }
    SyncFolder(file_.parent_path());
}

std::filesystem::path SetAsideJournalFile() {
    return platform::CurrentPrefix().Root() / "quorvex-restore.journal";
}

}  // namespace restore
