/*
 * Chooses the help collection for a language by file name, and keeps a writable copy of a
 * collection in step with the shipped one. Staleness is judged by size and modification time, not
 * by content, so a fresh copy is given its source's time; the next call then finds the two equal
 * and leaves the copy alone. One file that differs is enough to drop the index folder beside the
 * copies.
 */
#include "app/help_collection.h"

#include <vector>

namespace app {

namespace {

namespace fs = std::filesystem;

// A failed query counts as a difference, so a copy that does not exist yet takes the same path as
// an outdated one.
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

fs::path HelpCollectionIn(const fs::path& english, platform::UiLanguage language) {
    if (language == platform::UiLanguage::English)
        return english;
    fs::path translated = english;
    // For "app.qhc" and the code "ru" this gives "app_ru.qhc" in the same folder.
    translated.replace_filename(english.stem().string() + "_" + platform::UiLanguageCode(language) +
                                english.extension().string());
    std::error_code error;
    return fs::is_regular_file(translated, error) ? translated : english;
}

std::optional<fs::path> WritableHelpCollection(const fs::path& shipped, const fs::path& folder) {
    std::error_code error;
    if (!fs::is_regular_file(shipped, error))
        return std::nullopt;
    // Only its own documentation: the collections of the other languages lie
    // beside it, and a change of theirs must not leave this one's index stale.
    std::vector<fs::path> files{shipped};
    fs::path documentation = shipped;
    documentation.replace_extension(".qch");
    if (fs::is_regular_file(documentation, error))
        files.push_back(documentation);

    // The error is not looked at here: without the folder SameFile finds no copy, copy_file fails,
    // and the caller gets nothing.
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
        // Copying stamps the file with the present time; left so, SameFile would report a change
        // at the next call and the index would be dropped again.
        fs::last_write_time(copy, fs::last_write_time(file, error), error);
    }
    // The engine's full-text index belongs to the documents it was made from.
    if (changed)
        fs::remove_all(folder / ("." + shipped.stem().string()), error);
    return folder / shipped.filename();
}

}  // namespace app
