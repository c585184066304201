#include "catalog/backup_index.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/windows_paths.h"

namespace catalog {

namespace {

bool IsLineBreakOrSeparator(char byte) {
    return byte == kIndexFieldSeparator || byte == '\r' || byte == '\n';
}

void AppendField(std::string& line, const std::string& field) {
    for (char byte : field)
        line += IsLineBreakOrSeparator(byte) ? '_' : byte;
}

bool IsControlByte(char byte) {
    return static_cast<unsigned char>(byte) < 0x20 || byte == '\x7f';
}

bool IsPlainComponent(std::string_view component) {
    if (component.empty() || component == "." || component == "..")
        return false;
    for (char byte : component)
        if (byte == '\\' || byte == '/' || byte == ':' || IsControlByte(byte))
            return false;
    return true;
}

}  // namespace

std::string FormatIndexLine(const IndexEntry& entry) {
    std::string line;
    line.reserve(entry.StagedName.size() + entry.Origin.size() + entry.IdOrAttr.size() + entry.IdentityNumber.size() +
                 entry.UserName.size() + 4);
    AppendField(line, entry.StagedName);
    line += kIndexFieldSeparator;
    AppendField(line, entry.Origin);
    line += kIndexFieldSeparator;
    AppendField(line, entry.IdOrAttr);
    line += kIndexFieldSeparator;
    AppendField(line, entry.IdentityNumber);
    line += kIndexFieldSeparator;
    AppendField(line, entry.UserName);
    return line;
}

IndexEntry ParseIndexLine(std::string_view line) {
    IndexEntry entry;
    std::string* fields[] = {&entry.StagedName, &entry.Origin, &entry.IdOrAttr, &entry.IdentityNumber, &entry.UserName};
    std::size_t start = 0;
    for (std::string* field : fields) {
        if (start > line.size())
            break;
        const std::size_t end = line.find(kIndexFieldSeparator, start);
        const std::size_t stop = end == std::string_view::npos ? line.size() : end;
        field->assign(line.substr(start, stop - start));
        start = stop + 1;
    }
    return entry;
}

bool IsFlatStagedName(std::string_view stagedName) {
    return IsPlainComponent(stagedName);
}

bool IsContainedRelativePath(std::string_view relativePath) {
    if (relativePath.empty())
        return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = relativePath.find('\\', start);
        const std::size_t stop = end == std::string_view::npos ? relativePath.size() : end;
        if (!IsPlainComponent(relativePath.substr(start, stop - start)))
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

std::string StagedNameExtension(std::string_view stagedName) {
    const std::size_t point = stagedName.rfind('.');
    if (point == std::string_view::npos)
        return {};
    return std::string(stagedName.substr(point));
}

void SaveIndexFile(const std::string& windowsPath, const std::vector<std::string>& lines) {
    const std::filesystem::path hostPath = platform::ToHostPath(windowsPath);
    std::ofstream file;
    if (!hostPath.empty())
        file.open(hostPath, std::ios::binary | std::ios::trunc);
    if (!file)
        throw std::runtime_error("Cannot create file \"" + windowsPath + "\"");
    for (const std::string& line : lines)
        file << line << "\r\n";
    file.close();
    if (!file)
        throw std::runtime_error("Cannot write file \"" + windowsPath + "\"");
}

std::vector<std::string> SplitIndexLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> LoadIndexFile(const std::string& windowsPath) {
    std::vector<std::string> lines;
    const std::filesystem::path hostPath = platform::ToHostPath(windowsPath);
    if (hostPath.empty())
        return lines;
    std::string text;
    try {
        std::ifstream file(hostPath, std::ios::binary);
        if (!file)
            return lines;
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad())
            return lines;
    } catch (const std::exception&) {
        return lines;  // a folder or a read error: no index
    }
    return SplitIndexLines(text);
}

}  // namespace catalog
