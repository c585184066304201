// Any bytes as an archive's index file. The lines must come out as every other
// line reader of the program splits them, and survive a save and a load; each
// line's fields must survive formatting; a name or path the checks let through
// must stay inside the folder it is joined to, and its names survive being
// escaped again.

#include "catalog/backup_index.h"
#include "mailenv/dump_file.h"
#include "platform/wine_prefix.h"
#include "support/hand_made_prefix.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<testsupport::HandMadePrefix> prefix;
std::filesystem::path prefixRoot;

bool SameEntry(const catalog::IndexEntry& a, const catalog::IndexEntry& b) {
    return a.StagedName == b.StagedName && a.Origin == b.Origin && a.IdOrAttr == b.IdOrAttr &&
           a.IdentityNumber == b.IdentityNumber && a.UserName == b.UserName;
}

// Joined to a folder the way a restore joins it, the path stays under it.
bool StaysInside(std::string relativePath) {
    for (char& c : relativePath)
        if (c == '\\')
            c = '/';
    const std::string folder = "/target/folder";
    const std::string joined = (std::filesystem::path(folder) / relativePath).lexically_normal().string();
    return joined == folder || joined.starts_with(folder + "/");
}

void CheckEntry(const std::string& line) {
    const catalog::IndexEntry entry = catalog::ParseIndexLine(line);
    const std::string formatted = catalog::FormatIndexLine(entry);
    if (!SameEntry(catalog::ParseIndexLine(formatted), entry))
        std::abort();
    if (std::count(line.begin(), line.end(), catalog::kIndexFieldSeparator) == 4 && formatted != line)
        std::abort();

    if (catalog::IsFlatStagedName(entry.StagedName) &&
        (entry.StagedName.find_first_of("\\/:") != std::string::npos || !StaysInside(entry.StagedName) ||
         entry.StagedName == "." || entry.StagedName == ".."))
        std::abort();
    if (catalog::IsContainedRelativePath(entry.Origin) && !StaysInside(entry.Origin))
        std::abort();
    // Each name let through is one name of a host folder, and escaping the
    // names again gives a path that reads as the same names.
    if (const auto names = catalog::SplitRelativePath(entry.Origin)) {
        std::string escaped;
        for (const std::string& name : *names) {
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
                name.find('\0') != std::string::npos)
                std::abort();
            escaped += (&name == &names->front() ? "" : "\\") + catalog::EscapeIndexName(name);
        }
        if (catalog::SplitRelativePath(escaped) != names)
            std::abort();
    }
    const std::string extension = catalog::StagedNameExtension(entry.StagedName);
    if (!extension.empty() && (extension.front() != '.' || !entry.StagedName.ends_with(extension)))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prefix = std::make_unique<testsupport::HandMadePrefix>();
    prefixRoot = prefix->Root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(prefixRoot / "drive_c" / "index.txt", std::ios::binary | std::ios::trunc) << text;
    const std::vector<std::string> lines = catalog::LoadIndexFile("C:\\index.txt");
    if (lines != mailenv::SplitLines(text))
        std::abort();
    for (const std::string& line : lines)
        CheckEntry(line);

    catalog::SaveIndexFile("C:\\copy.txt", lines);
    if (catalog::LoadIndexFile("C:\\copy.txt") != lines)
        std::abort();
    return 0;
}
