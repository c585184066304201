/*
 * Finds the running program's file, through Linux's /proc link or else through Qt, and tests file
 * names for an .exe ending.
 */
#include "platform/executable_path.h"

#include "platform/text_case.h"

#include <QCoreApplication>

namespace platform {

std::filesystem::path ExecutablePath() {
    std::error_code error;
    const auto ownFile = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return ownFile;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath().toStdString();
    return {};
}

bool HasExeEnding(const std::string& fileName) {
    static constexpr std::string_view ending = ".exe";
    // Keeps the subtraction below from wrapping; ".exe" alone passes, as 4 - 4 = 0.
    if (fileName.size() < ending.size())
        return false;
    return EqualIgnoringAsciiCase(std::string_view(fileName).substr(fileName.size() - ending.size()), ending);
}

}  // namespace platform
