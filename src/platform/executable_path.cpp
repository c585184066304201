#include "platform/executable_path.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>

namespace platform {

std::filesystem::path ExecutablePath()
{
    std::error_code error;
    const auto ownFile = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return ownFile;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    return {};
}

bool HasExeEnding(const std::string& fileName)
{
    static constexpr std::string_view ending = ".exe";
    if (fileName.size() < ending.size())
        return false;
    return std::equal(ending.begin(), ending.end(), fileName.end() - ending.size(), [](char wanted, char actual) {
        return wanted == std::tolower(static_cast<unsigned char>(actual));
    });
}

}  // namespace platform
