#include "app/app_file_path.h"

#include "platform/executable_path.h"
#include "platform/text_case.h"

namespace app {

std::filesystem::path AppFilePathFor(const std::filesystem::path& executable, const std::string& ext) {
    const std::string name = executable.filename().string();
    const std::size_t exeAt = platform::AsciiLowerCase(name).find(".exe");
    const std::string base = exeAt == std::string::npos ? name : name.substr(0, exeAt);
    return executable.parent_path() / (base + ext);
}

std::filesystem::path AppFilePath(const std::string& ext) {
    return AppFilePathFor(platform::ExecutablePath(), ext);
}

}  // namespace app
