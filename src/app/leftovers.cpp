#include "app/leftovers.h"

#include "app/safety_archive_name.h"
#include "archive/cab_temp_dir.h"
#include "backup/staging_engine_folders.h"
#include "catalog/archive_names.h"
#include "catalog/backup_folder.h"
#include "platform/windows_environment.h"
#include "platform/windows_paths.h"
#include "restore/set_aside_replay.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnfinishedEnding = ".tmp";
constexpr std::size_t kRandomPartLength = 16;  // the hex digits an encryption puts before ".tmp"

bool RemoveTree(const fs::path& path, std::vector<fs::path>& removed) {
    std::error_code error;
    fs::remove_all(path, error);
    if (error)
        return false;
    removed.push_back(path);
    return true;
}

bool IsRandomPart(std::string_view text) {
    return text.size() == kRandomPartLength + 1 && text.front() == '.' &&
           std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// A name the program gives an archive: a backup's, or a safety archive's.
bool IsArchiveName(const std::string& name) {
    return catalog::IsBackupFileName(name) || RestoredArchiveOf(name).has_value();
}

// An archive's name, or the name of a further part of its cabinet set.
bool IsArchiveOrPartName(const std::string& name) {
    if (IsArchiveName(name))
        return true;
    const std::optional<std::string> archive = catalog::ArchiveOfPart(name);
    return archive && IsArchiveName(*archive);
}

// "<archive name>.tmp", and what an encryption writes before its rename:
// "<archive name>[.tmp].<random>.tmp".
bool IsUnfinishedArchiveName(std::string_view name) {
    if (!name.ends_with(kUnfinishedEnding))
        return false;
    std::string_view archive = name.substr(0, name.size() - kUnfinishedEnding.size());
    if (archive.size() > kRandomPartLength + 1 &&
        IsRandomPart(archive.substr(archive.size() - kRandomPartLength - 1))) {
        archive.remove_suffix(kRandomPartLength + 1);
        if (archive.ends_with(kUnfinishedEnding))
            archive.remove_suffix(kUnfinishedEnding.size());
    }
    return IsArchiveOrPartName(std::string(archive));
}

// A part of a cabinet set whose first part is not there: what a run that was
// stopped while it gave the set's files their names left.
bool IsOrphanPart(const std::string& name, const std::set<std::string>& names) {
    const std::optional<std::string> archive = catalog::ArchiveOfPart(name);
    return archive && IsArchiveName(*archive) && names.count(*archive) == 0;
}

void RemoveUnfinishedArchives(const fs::path& folder, std::vector<fs::path>& removed) {
    std::error_code error;
    std::vector<fs::path> files;
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && !entry.is_symlink(error))
            files.push_back(entry.path());
        names.insert(entry.path().filename().string());
    }
    for (const fs::path& file : files)
        if (IsUnfinishedArchiveName(file.filename().string()) || IsOrphanPart(file.filename().string(), names))
            RemoveTree(file, removed);
}

void RemoveUnheldTemporaryFolders(const fs::path& folder, std::vector<fs::path>& removed) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (archive::IsAbandonedCabTempFolder(entry.path()))
            RemoveTree(entry.path(), removed);
    }
}

// An unreadable prefix has no temporary folder, and no staging folder, to clean.
fs::path PrefixTemporaryFolder() {
    try {
        const std::string folder = platform::ExpandEnvironmentStrings("%TEMP%");
        if (folder.empty() || folder.find('%') != std::string::npos)
            return {};
        return platform::ToHostPath(folder);
    } catch (const std::exception&) {
        return {};
    }
}

fs::path StagingFolder() {
    try {
        return platform::ToHostPath(backup::StagingFolderPath());
    } catch (const std::exception&) {
        return {};
    }
}

// A path as the user would name it, not through the prefix's drive links:
// the paths removed are told. Only the folders above are resolved, so a
// link in the last place is removed itself, never what it leads to.
fs::path AsUserNamesIt(const fs::path& path) {
    if (path.empty())
        return path;
    std::error_code error;
    const fs::path parent = fs::weakly_canonical(path.parent_path(), error);
    return error ? path : parent / path.filename();
}

}  // namespace

std::vector<fs::path> RemoveLeftovers(const platform::RunLock& held) {
    std::vector<fs::path> removed;
    if (!held.Held())
        return removed;
    std::error_code error;
    const fs::path staging = AsUserNamesIt(StagingFolder());
    if (!staging.empty() && fs::is_directory(fs::symlink_status(staging, error)))
        RemoveTree(staging, removed);
    if (const fs::path temporary = AsUserNamesIt(PrefixTemporaryFolder()); !temporary.empty())
        RemoveUnheldTemporaryFolders(temporary, removed);
    if (const fs::path folder = AsUserNamesIt(platform::ToHostPath(catalog::GetBackupFolder())); !folder.empty())
        RemoveUnfinishedArchives(folder, removed);
    return removed;
}

std::string LeftoversRemovedMessage(const std::vector<fs::path>& removed) {
    std::string text = "Removed what earlier runs left behind when they were stopped before their end:";
    for (const fs::path& path : removed)
        text += "\n" + path.string();
    return text;
}

std::optional<InterruptedRestoreNotice> PutBackInterruptedRestore(const platform::RunLock& held) {
    if (!held.Held())
        return std::nullopt;
    const restore::SetAsideReplay replay = restore::ReplaySetAsideJournal();
    const std::optional<std::string> text = restore::ReplayText(replay);
    if (!text)
        return std::nullopt;
    return InterruptedRestoreNotice{*text, !replay.Whole()};
}

}  // namespace app
