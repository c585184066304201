#include "app/help_collection.h"

#include <vector>

namespace app {

namespace {

namespace fs = std::filesystem;

bool SameFile(const fs::path& shipped, const fs::path& copy) {
    std::error_code error;
    const auto shippedSize = fs::file_size(shipped, error);
    if (error)
        return false;
    const auto copySize = fs::file_size(copy, error);
    if (error || copySize != shippedSize)
        return false;
    const auto shippedTime = fs::last_write_time(shipped, error);
    if (error)
        return false;
    const auto copyTime = fs::last_write_time(copy, error);
    return !error && copyTime == shippedTime;
}

}  // namespace

std::optional<fs::path> WritableHelpCollection(const fs::path& shipped, const fs::path& folder) {
    std::error_code error;
    if (!fs::is_regular_file(shipped, error))
        return std::nullopt;
    std::vector<fs::path> files{shipped};
    for (const auto& entry : fs::directory_iterator(shipped.parent_path(), error))
        if (entry.path().extension() == ".qch")
            files.push_back(entry.path());

    fs::create_directories(folder, error);
    bool changed = false;
    for (const fs::path& file : files) {
        const fs::path copy = folder / file.filename();
        if (SameFile(file, copy))
            continue;
        changed = true;
        if (!fs::copy_file(file, copy, fs::copy_options::overwrite_existing, error))
            return std::nullopt;
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, error);
        fs::last_write_time(copy, fs::last_write_time(file, error), error);
    }
    // The engine's full-text index belongs to the documents it was made from.
    if (changed)
        fs::remove_all(folder / ("." + shipped.stem().string()), error);
    return folder / shipped.filename();
}

}  // namespace app
