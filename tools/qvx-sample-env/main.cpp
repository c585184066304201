// qvx-sample-env FOLDER: makes a complete sample Wine prefix in FOLDER, with
// the mail client's identities and the user's documents, without Wine.

#include "sample_files.h"
#include "sample_layout.h"
#include "sample_registry.h"

#include "platform/windows_environment.h"
#include "platform/wine_prefix.h"

#include <exception>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace {

// An absent folder or an empty one; anything else may be someone's data.
bool FolderIsFree(const std::filesystem::path& folder) {
    std::error_code error;
    // Does not follow a link, so a link counts as taken even when it leads to an empty folder.
    const auto status = std::filesystem::symlink_status(folder, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return true;
    if (status.type() != std::filesystem::file_type::directory)
        return false;
    // A folder that cannot be read counts as taken; the error is looked at after is_empty has set
    // it.
    return std::filesystem::is_empty(folder, error) && !error;
}

}  // namespace

int main(int argc, char** argv) {
    // An empty argument is refused like a missing one. Wrong usage returns 2, later failures
    // return 1.
    if (argc != 2 || argv[1][0] == '\0') {
        std::cerr << "usage: qvx-sample-env FOLDER\n"
                     "Makes a sample Wine prefix with mail client data in FOLDER, which must be absent or empty.\n";
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    if (!FolderIsFree(folder)) {
        std::cerr << "qvx-sample-env: " << folder.string()
                  << " already holds something; give an absent or empty folder.\n";
        return 1;
    }
    try {
        std::filesystem::create_directories(folder);
        // Must come before the files are written, because their Windows paths are mapped through
        // the current prefix.
        platform::SetCurrentPrefix(folder);
        const sampleenv::SampleLayout layout{platform::GetUserName()};
        if (layout.Login.empty())
            throw std::runtime_error("cannot tell the name of the running user");
        // A failure from here on leaves what was already written, and a second run will then
        // refuse the folder as not empty.
        sampleenv::WriteSampleFiles(folder, layout);
        sampleenv::WriteSampleRegistry(platform::CurrentPrefix(), layout);
    } catch (const std::exception& error) {
        std::cerr << "qvx-sample-env: " << error.what() << "\n";
        return 1;
    }
    std::cout << "Sample environment made in " << folder.string() << "\n";
    return 0;
}
