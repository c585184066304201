#include "app/app_file_path.h"

#include "platform/executable_path.h"

#include <algorithm>
#include <cctype>

namespace app {

std::filesystem::path AppFilePathFor(const std::filesystem::path& executable, const std::string& ext)
{
    const std::string name = executable.filename().string();
    std::string lowerName = name;
    std::transform(lowerName.begin(), lowerName.end(), lowerName.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    const std::size_t exeAt = lowerName.find(".exe");
    const std::string base = exeAt == std::string::npos ? name : name.substr(0, exeAt);
    return executable.parent_path() / (base + ext);
}

std::filesystem::path AppFilePath(const std::string& ext)
{
    return AppFilePathFor(platform::ExecutablePath(), ext);
}

}  // namespace app
