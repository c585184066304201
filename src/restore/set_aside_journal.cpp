#include "restore/set_aside_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/wine_prefix.h"
#include "restore/restore_host_files.h"

namespace restore {

namespace {

constexpr const char* kUnfinishedWord = "unfinished";
constexpr const char* kBeforeWord = "before";

std::runtime_error JournalError(const std::filesystem::path& file, const std::string& what) {
    return std::runtime_error("Cannot keep the list of what the restore sets aside in \"" + file.string() +
                              "\": " + what);
}

bool Exists(const std::filesystem::path& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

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

std::vector<SetAsideEntry> LoadEntries(const std::filesystem::path& file) {
    std::vector<SetAsideEntry> entries;
    std::ifstream stream(file, std::ios::binary);
    std::string line;
    while (std::getline(stream, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 == line.size())
            continue;
        const std::string word = line.substr(0, tab);
        if (word == kUnfinishedWord)
            entries.push_back({SetAsideKind::Unfinished, line.substr(tab + 1)});
        else if (word == kBeforeWord)
            entries.push_back({SetAsideKind::Before, line.substr(tab + 1)});
    }
    return entries;
}

}  // namespace

SetAsideJournal::SetAsideJournal(std::filesystem::path file) : file_(std::move(file)), entries_(LoadEntries(file_)) {}

void SetAsideJournal::Record(SetAsideKind kind, const std::filesystem::path& path) {
    if (path.string().find_first_of("\r\n") != std::string::npos)
        throw JournalError(file_, "the path \"" + path.string() + "\" holds a line break");
    entries_.push_back({kind, path});
    try {
        Save();
    } catch (...) {
        entries_.pop_back();
        throw;
    }
}

void SetAsideJournal::Forget(const std::filesystem::path& path) {
    const auto before = entries_.size();
    std::erase_if(entries_, [&](const SetAsideEntry& entry) { return entry.Path == path; });
    if (entries_.size() == before)
        return;
    try {
        Save();
    } catch (const std::runtime_error&) {
        // A stale line only names a path that no longer needs telling about;
        // the next start skips paths that are gone.
    }
}

void SetAsideJournal::Save() const {
    if (entries_.empty()) {
        if (::unlink(file_.c_str()) != 0 && errno != ENOENT)
            throw JournalError(file_, std::strerror(errno));
        SyncFolder(file_.parent_path());
        return;
    }
    std::string text;
    for (const SetAsideEntry& entry : entries_)
        text += std::string(entry.Kind == SetAsideKind::Unfinished ? kUnfinishedWord : kBeforeWord) + '\t' +
                entry.Path.string() + '\n';
    std::filesystem::path temporary = file_;
    temporary += ".new";
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        throw JournalError(file_, std::strerror(errno));
    const bool written = WriteAll(descriptor, text) && ::fsync(descriptor) == 0;
    const int error = errno;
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

std::vector<SetAsideEntry> TakeInterruptedRestoreLeftovers() {
    const std::filesystem::path file = SetAsideJournalFile();
    std::vector<SetAsideEntry> entries = LoadEntries(file);
    std::erase_if(entries, [](const SetAsideEntry& entry) { return !Exists(entry.Path); });
    ::unlink(file.c_str());
    return entries;
}

}  // namespace restore
