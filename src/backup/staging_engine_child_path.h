#pragma once

#include <string>

namespace backup {

// A name found by a directory search, appended to its folder as it is: the
// path joiner trims blanks, and a file " notes.txt" beside "notes.txt" must
// not be taken for it.
inline std::string ChildPath(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '\\')
        return folder + name;
    return folder + '\\' + name;
}

}  // namespace backup
