/*
 * Writes and reads whole text files as lists of lines. Writing reports failure through its result,
 * while reading separates a missing file, which gives nullopt, from one that exists but cannot be
 * read, which throws.
 */
#include "mailenv/dump_file.h"

#include "platform/windows_paths.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace mailenv {

bool SaveLinesToFile(const std::string& fileName, const std::vector<std::string>& lines) {
    const auto hostPath = platform::ToHostPath(fileName);
    if (hostPath.empty())
        return false;
    bool written = false;
    {
        // The inner block closes the stream before the removal below, as some systems refuse to
        // delete an open file.
        std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        for (const auto& line : lines) {
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
            out.write("\r\n", 2);
        }
        // Flushing first makes the state that is read next cover bytes still in the buffer.
        out.flush();
        written = static_cast<bool>(out);
    }
    if (!written) {
        std::error_code ignored;
        // With an error code a failed removal does not throw, and the caller still gets false.
        std::filesystem::remove(hostPath, ignored);
    }
    return written;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    return lines;
}

std::optional<std::vector<std::string>> LoadLinesFromFile(const std::string& fileName) {
    const auto hostPath = platform::ToHostPath(fileName);
    std::error_code error;
    // A folder at this path also counts as no file, and a failed query gives false instead of
    // throwing.
    if (hostPath.empty() || !std::filesystem::is_regular_file(hostPath, error))
        return std::nullopt;
    std::ifstream in(hostPath, std::ios::binary);
    if (!in.is_open())
        throw std::runtime_error("Cannot open file " + fileName);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("Cannot read file " + fileName);
    return SplitLines(text);
}

}  // namespace mailenv
