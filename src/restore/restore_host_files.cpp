#include "restore/restore_host_files.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "archive/cab_pieces.h"
#include "platform/file_attributes.h"
#include "platform/file_descriptor.h"
#include "platform/file_system.h"

namespace restore {

namespace {

// What a walk of a tree to remove found, files and folders apart, each
// folder after everything in it.
struct TreeEntries {
    std::vector<std::string> Files;
    std::vector<std::string> Folders;
};

thread_local TreeEntries* walked = nullptr;

int CollectEntry(const char* path, const struct stat*, int type, struct FTW*) {
    (type == FTW_DP || type == FTW_D ? walked->Folders : walked->Files).emplace_back(path);
    return 0;
}

// Unlinking one file after another waits on the disk for each (milliseconds
// apiece on a file system that discards freed blocks, after a sync); several
// at once share those waits, which makes removing a large old tree many
// times faster.
bool UnlinkAll(const std::vector<std::string>& files) {
    constexpr std::size_t removers = 8;
    std::atomic<std::size_t> next = 0;
    std::atomic<bool> failed = false;
    auto remove = [&] {
        for (std::size_t index = next++; index < files.size(); index = next++)
            if (::unlink(files[index].c_str()) != 0)
                failed = true;
    };
    {
        std::vector<std::jthread> helpers;
        for (std::size_t helper = 1; helper < std::min(removers, files.size() / 64 + 1); ++helper)
            helpers.emplace_back(remove);
        remove();
    }
    return !failed;
}

bool SyncOpened(const std::filesystem::path& path, int flags, int (*sync)(int)) {
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool synced = sync(descriptor) == 0;
    ::close(descriptor);
    return synced;
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether a piece of staged is still in its folder. The joined ones are
// removed, so one left after the join means a piece before it was missing;
// a folder that cannot be read tells nothing, and counts as one.
bool PieceLeft(const std::filesystem::path& staged) {
    const std::string prefix = staged.filename().string() + '.';
    std::error_code error;
    for (std::filesystem::directory_iterator entry(staged.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                        [](char character) { return character >= '0' && character <= '9'; }))
            return true;
    }
    return static_cast<bool>(error);
}

// Joins the pieces into destination in their order, each removed once it is
// in, so the file never takes its space twice; the pieces' modification time
// travels. A join that fails or finds a piece missing removes what it wrote,
// so no file cut short takes the place of one.
PlaceResult JoinPieces(const std::filesystem::path& staged, const std::vector<std::string>& pieces,
                       const std::filesystem::path& destination, std::string& reason) {
    ::unlink(destination.c_str());
    platform::FileDescriptor output(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (output.Get() < 0) {
        reason = LastErrorText();
        return PlaceResult::Failed;
    }
    const auto failed = [&](std::string why) {
        reason = std::move(why);
        ::unlink(destination.c_str());
        return PlaceResult::Failed;
    };
    struct stat first {};
    for (const std::string& piece : pieces) {
        const platform::FileDescriptor input(::open(piece.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (input.Get() < 0 || (&piece == &pieces.front() && ::fstat(input.Get(), &first) != 0) ||
            !platform::CopyContents(input.Get(), output.Get()))
            return failed("its piece " + std::filesystem::path(piece).filename().string() +
                          " cannot be joined: " + LastErrorText());
        ::unlink(piece.c_str());
    }
    // Every piece number is as wide as the last one's.
    const std::size_t width = pieces.back().size() - staged.string().size() - 1;
    if (PieceLeft(staged))
        return failed("its piece " + archive::PieceName(staged.filename().string(), pieces.size() + 1, width) +
                      " is missing");
    const struct timespec times[2] = {first.st_atim, first.st_mtim};
    if (::futimens(output.Get(), times) != 0 || !output.Close())
        return failed("its pieces cannot be joined: " + LastErrorText());
    return PlaceResult::Placed;
}

}  // namespace

PlaceResult PlaceStagedFile(const std::filesystem::path& staged, const std::filesystem::path& destination,
                            std::string& reason) {
    struct stat info;
    if (::lstat(staged.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            const std::vector<std::string> pieces = archive::PieceNames(staged.string(), IsRegularFile);
            if (pieces.empty())
                return PlaceResult::Missing;
            const PlaceResult joined = JoinPieces(staged, pieces, destination, reason);
            if (joined == PlaceResult::Placed && !platform::SetOrdinaryMode(destination)) {
                reason = "its permissions cannot be set: " + LastErrorText();
                return PlaceResult::Failed;
            }
            return joined;
        }
        reason = LastErrorText();
        return PlaceResult::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "the staged file is no regular file";
        return PlaceResult::Failed;
    }
    if (::rename(staged.c_str(), destination.c_str()) != 0) {
        if (errno != EXDEV) {
            reason = LastErrorText();
            return PlaceResult::Failed;
        }
        // A read-only file left by an earlier line of the same name would refuse the copy.
        ::unlink(destination.c_str());
        if (!platform::CopyHostFile(staged, destination, false)) {
            reason = "cannot be copied from the staging folder";
            return PlaceResult::Failed;
        }
    }
    if (!platform::SetOrdinaryMode(destination)) {
        reason = "its permissions cannot be set: " + LastErrorText();
        return PlaceResult::Failed;
    }
    return PlaceResult::Placed;
}

PlaceResult PlaceStagedLink(const std::filesystem::path& staged, const std::filesystem::path& destination,
                            std::string& reason) {
    const platform::FileDescriptor input(::open(staged.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (input.Get() < 0) {
        if (errno == ENOENT)
            return PlaceResult::Missing;
        reason = LastErrorText();
        return PlaceResult::Failed;
    }
    struct stat info;
    if (::fstat(input.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        reason = "the staged file is no regular file";
        return PlaceResult::Failed;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::read(input.Get(), target.data(), target.size());
    if (length < 0) {
        reason = LastErrorText();
        return PlaceResult::Failed;
    }
    target.resize(static_cast<std::size_t>(length));
    if (target.empty() || target.size() >= PATH_MAX || target.find('\0') != std::string::npos) {
        reason = "the staged file holds no link target";
        return PlaceResult::Failed;
    }
    struct stat present;
    if (::lstat(destination.c_str(), &present) == 0 && !S_ISDIR(present.st_mode))
        ::unlink(destination.c_str());
    if (::symlink(target.c_str(), destination.c_str()) != 0) {
        reason = errno == EEXIST ? "a folder of that name is in the way" : LastErrorText();
        return PlaceResult::Failed;
    }
    return PlaceResult::Placed;
}

bool RemoveHostTree(const std::filesystem::path& root) {
    TreeEntries entries;
    walked = &entries;
    const bool listed = ::nftw(root.c_str(), CollectEntry, 32, FTW_DEPTH | FTW_PHYS | FTW_MOUNT) == 0;
    walked = nullptr;
    if (!listed)
        return false;
    bool removedAll = UnlinkAll(entries.Files);
    for (const std::string& folder : entries.Folders)
        if (::rmdir(folder.c_str()) != 0)
            removedAll = false;
    struct stat info;
    return removedAll && ::lstat(root.c_str(), &info) != 0;
}

bool SyncFileSystem(const std::filesystem::path& path) {
    return SyncOpened(path, O_RDONLY, ::syncfs);
}

bool SyncFile(const std::filesystem::path& file) {
    return SyncOpened(file, O_RDONLY, ::fsync);
}

bool SyncFolder(const std::filesystem::path& folder) {
    return SyncOpened(folder, O_RDONLY | O_DIRECTORY, ::fsync);
}

std::string LastErrorText() {
    return std::strerror(errno);
}

}  // namespace restore
